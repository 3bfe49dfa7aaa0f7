// Which call of which kind a failing neighbour fails, and how: every call of a kind is counted,
// and the armed fault fires on the call whose index (from 0) it names.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>

namespace mivo_test {

enum class NeighbourCall {
  ReceiveConnection,
  QueryAccept,
  SetProperties,
  Commit,
  GetBuffer,
  Receive,
  EndOfStream,
  kCount
};
constexpr int kNeighbourCallKinds = static_cast<int>(NeighbourCall::kCount);

const char* CallName(NeighbourCall call);

// What the failing call answers. GrantLess is SetProperties succeeding with half the buffer
// size and a single buffer.
constexpr HRESULT kGrantLess = static_cast<HRESULT>(0x0004FA11);

struct Fault {
  NeighbourCall call = NeighbourCall::Receive;
  HRESULT result = E_FAIL;
  long index = -1;  // -1: never fires
};

std::string FaultName(const Fault& fault);

class FaultPlan {
 public:
  void Arm(const Fault& fault);
  void Disarm();
  void ResetCounts();
  // Counts the call; true when it is the one to fail, with what it answers in *result.
  bool Fails(NeighbourCall call, HRESULT* result);
  long Count(NeighbourCall call) const { return m_counts[static_cast<int>(call)].load(); }
  bool Fired() const { return m_fired.load(); }

 private:
  std::atomic<long> m_counts[kNeighbourCallKinds] = {};
  std::atomic<int> m_call{0};
  std::atomic<long> m_index{-1};
  std::atomic<HRESULT> m_result{S_OK};
  std::atomic<bool> m_fired{false};
};

}  // namespace mivo_test

namespace mivo_test {

// While positive on a thread, the test's own bookkeeping allocates there: a program that fails
// `new` on command leaves those allocations alone.
extern thread_local int t_allocationsExempt;
struct AllocationsExempt {
  AllocationsExempt() { ++t_allocationsExempt; }
  ~AllocationsExempt() { --t_allocationsExempt; }
  AllocationsExempt(const AllocationsExempt&) = delete;
  AllocationsExempt& operator=(const AllocationsExempt&) = delete;
};

}  // namespace mivo_test
