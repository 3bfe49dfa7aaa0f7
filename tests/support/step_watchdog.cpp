/*
 * Ends the process when a named step outlasts its bound or a thread crashes. A Step enters itself
 * in a map when constructed and leaves it when destroyed; both wake a thread that otherwise sleeps
 * until the nearest deadline. A missed deadline and an unhandled exception both lead to Die, which
 * prints, calls the last words and terminates. The exception filter is static and finds its
 * watchdog through s_instance, so one watchdog exists at a time.
 */
#include "step_watchdog.h"

#include <cstdio>

namespace mivo_test {

StepWatchdog* StepWatchdog::s_instance = nullptr;

// The thread starts inside the initialiser list. That works because m_thread is declared last, so
// the mutex, the map and m_quit exist before Watch touches them.
StepWatchdog::StepWatchdog(DWORD boundMs, std::function<void(const char*, const std::string&)> lastWords)
    : m_boundMs(boundMs), m_lastWords(std::move(lastWords)), m_thread([this] { Watch(); }) {
  s_instance = this;
  // A crash on any thread prints and ends the process; Wine would otherwise start its debugger.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(&StepWatchdog::OnUnhandledException);
}

StepWatchdog::~StepWatchdog() {
  {
    // Set under the mutex, so Watch cannot test m_quit and then miss the notification before it
    // starts waiting.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_quit = true;
  }
  m_changed.notify_all();
  m_thread.join();
  SetUnhandledExceptionFilter(nullptr);
  s_instance = nullptr;
}

StepWatchdog::Step::Step(StepWatchdog& watchdog, std::string name)
    : m_watchdog(watchdog), m_id(watchdog.Begin(std::move(name))) {}

StepWatchdog::Step::~Step() { m_watchdog.End(m_id); }

int StepWatchdog::Begin(std::string name) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Ids only rise, so the map's order is the order in which steps began.
  const int id = m_nextId++;
  const auto now = Clock::now();
  m_steps[id] = Entry{std::move(name), now, now + std::chrono::milliseconds(m_boundMs)};
  m_changed.notify_all();
  return id;
}

void StepWatchdog::End(int id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_steps.find(id);
  if (it == m_steps.end()) return;
  const auto took = Clock::now() - it->second.began;
  // With >= a step of zero duration is still recorded after a reset, and a tie goes to the later
  // step.
  if (took >= m_slowest) {
    m_slowest = took;
    m_slowestName = std::move(it->second.name);
  }
  m_steps.erase(it);
  m_changed.notify_all();
}

std::string StepWatchdog::TakeSlowestStep(DWORD* ms) {
  std::lock_guard<std::mutex> lock(m_mutex);
  *ms = static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(m_slowest).count());
  m_slowest = Clock::duration{};
  return std::move(m_slowestName);
}

std::string StepWatchdog::StepsUnderWay() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string all;
  for (const auto& step : m_steps) all += (all.empty() ? "" : "; ") + step.second.name;
  return all;
}

void StepWatchdog::Watch() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_quit) {
    if (m_steps.empty()) {
      // Bounded, so a step whose notification was lost is still watched within one bound.
      m_changed.wait_for(lock, std::chrono::milliseconds(m_boundMs));
      continue;
    }
    auto oldest = m_steps.begin();
    for (auto it = m_steps.begin(); it != m_steps.end(); ++it) {
      if (it->second.deadline < oldest->second.deadline) oldest = it;
    }
    if (Clock::now() >= oldest->second.deadline) {
      // Copied while locked: once the mutex is released, the step's own thread may erase the
      // entry.
      const std::string detail = oldest->second.name;
      // Released because the last words may call StepsUnderWay, which takes the same mutex.
      lock.unlock();
      Die("hang", detail + " did not end within " + std::to_string(m_boundMs) + " ms", kExitHang);
    }
    // Begin, End or the destructor may wake this early, and the entry may be gone by then, so the
    // loop searches afresh.
    m_changed.wait_until(lock, oldest->second.deadline);
  }
}

void StepWatchdog::Die(const char* what, const std::string& detail, int exitCode) {
  fprintf(stderr, "%s: %s\n", what[0] == 'h' ? "HANG" : "CRASH", detail.c_str());
  // TerminateProcess does not flush stdio buffers or run destructors.
  fflush(stderr);
  if (m_lastWords) m_lastWords(what, detail);
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(exitCode));
  for (;;) Sleep(INFINITE);
}

LONG WINAPI StepWatchdog::OnUnhandledException(EXCEPTION_POINTERS* info) {
  char where[96];
  snprintf(where, sizeof where, "exception 0x%08lx at %p",
           static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), info->ExceptionRecord->ExceptionAddress);
  StepWatchdog* self = s_instance;
  if (!self) {
    fprintf(stderr, "CRASH: %s\n", where);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), kExitCrash);
  }
  std::string steps;
  // Waiting could block forever if the mutex is held at the crash. When the lock is not obtained,
  // the report says "no named step".
  if (self->m_mutex.try_lock()) {
    for (const auto& step : self->m_steps) steps += (steps.empty() ? "" : "; ") + step.second.name;
    self->m_mutex.unlock();
  }
  self->Die("crash", std::string(where) + " during " + (steps.empty() ? "no named step" : steps), kExitCrash);
}

}  // namespace mivo_test
