/*
 * Counts the calls a neighbour reports and picks out the one that has to fail. Arm stores a fault;
 * each Fails call then takes the next index of its kind and compares it with the armed one.
 * Counting goes on while nothing is armed, so a run with index -1 still yields the totals. The
 * shared state is atomic, so the arming thread and a streaming thread can both use it.
 */
#include "fault_plan.h"

#include <cstdio>

namespace mivo_test {

thread_local int t_allocationsExempt = 0;

const char* CallName(NeighbourCall call) {
  switch (call) {
    case NeighbourCall::ReceiveConnection:
      return "ReceiveConnection";
    case NeighbourCall::QueryAccept:
      return "QueryAccept";
    case NeighbourCall::SetProperties:
      return "SetProperties";
    case NeighbourCall::Commit:
      return "Commit";
    case NeighbourCall::GetBuffer:
      return "GetBuffer";
    case NeighbourCall::Receive:
      return "Receive";
    case NeighbourCall::EndOfStream:
      return "EndOfStream";
    case NeighbourCall::kCount:
      break;
  }
  return "?";
}

std::string FaultName(const Fault& fault) {
  char text[96];
  if (fault.result == kGrantLess)
    snprintf(text, sizeof text, "%s #%ld grants less", CallName(fault.call), fault.index);
  else
    snprintf(text, sizeof text, "%s #%ld -> 0x%08lX", CallName(fault.call), fault.index,
             static_cast<unsigned long>(fault.result));
  return text;
}

void FaultPlan::Arm(const Fault& fault) {
  m_fired = false;
  m_result = fault.result;
  m_call = static_cast<int>(fault.call);
  // Stored last: coming from -1, which no count equals, a call that matches the new index finds
  // kind and result already set.
  m_index = fault.index;
}

// Only the index changes, so Fired() and the counts can still be read afterwards.
void FaultPlan::Disarm() { m_index = -1; }

void FaultPlan::ResetCounts() {
  for (auto& count : m_counts) count = 0;
}

// With Receive and index 2 armed, the first two Receive calls return false and leave *result
// alone; the third one fires.
bool FaultPlan::Fails(NeighbourCall call, HRESULT* result) {
  const long index = m_counts[static_cast<int>(call)]++;
  if (m_call.load() != static_cast<int>(call) || index != m_index.load()) return false;
  *result = m_result.load();
  m_fired = true;
  return true;
}

}  // namespace mivo_test
