// Calls that may block, made so a test never hangs: a job thread whose progress the test waits
// for with a bound, and a call that ends the test program when it does not return in time.
#pragma once
#include <windows.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <thread>

namespace mivo_test {

// A call that has not returned within its bound is a deadlock: the program says what hung and
// ends at once, since nothing can be cleaned up.
inline void EndDeadlocked(const char* what, DWORD timeoutMs) {
  fprintf(stderr, "DEADLOCK: %s did not return within %lu ms\n", what, static_cast<unsigned long>(timeoutMs));
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
}

// Runs posted jobs one after another on a thread of its own (the "upstream streaming thread" of
// a test). The destructor waits for the jobs still posted, with a bound: a job that never returns
// is a deadlock, even when the test has already failed and is only leaving its scope.
// Its lock and wake-ups are the system's own (SRW lock, condition variables): with the C++
// library's condition variable of this toolchain (winpthreads) under Wine, a job thread was once
// found asleep with its stop posted, which a test reads as a hang of the filter.
class JobThread {
 public:
  static constexpr DWORD kFinishMs = 120000;

  JobThread() : m_thread([this] { Run(); }) {}
  ~JobThread() {
    AcquireSRWLockExclusive(&m_lock);
    m_stop = true;
    WakeAllConditionVariable(&m_wake);
    const bool finished = WaitWhile([&] { return !m_finished; }, kFinishMs);
    ReleaseSRWLockExclusive(&m_lock);
    if (!finished) EndDeadlocked("a job of the test's upstream thread", kFinishMs);
    m_thread.join();
  }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void Post(std::function<void()> job) {
    AcquireSRWLockExclusive(&m_lock);
    m_jobs.push_back(std::move(job));
    ReleaseSRWLockExclusive(&m_lock);
    WakeAllConditionVariable(&m_wake);
  }
  // True once count jobs have finished, false when the bound runs out first.
  bool WaitDone(size_t count, DWORD timeoutMs) {
    AcquireSRWLockExclusive(&m_lock);
    const bool done = WaitWhile([&] { return m_done < count; }, timeoutMs);
    ReleaseSRWLockExclusive(&m_lock);
    return done;
  }
  size_t Done() {
    AcquireSRWLockExclusive(&m_lock);
    const size_t done = m_done;
    ReleaseSRWLockExclusive(&m_lock);
    return done;
  }

 private:
  // With m_lock held: waits on m_doneChanged while pending() holds, up to timeoutMs in all.
  template <typename Pending>
  bool WaitWhile(Pending pending, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (pending()) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      SleepConditionVariableSRW(&m_doneChanged, &m_lock, static_cast<DWORD>(deadline - now), 0);
    }
    return true;
  }

  void Run() {
    for (;;) {
      std::function<void()> job;
      AcquireSRWLockExclusive(&m_lock);
      while (!m_stop && m_jobs.empty()) SleepConditionVariableSRW(&m_wake, &m_lock, INFINITE, 0);
      if (m_jobs.empty()) {
        m_finished = true;
        ReleaseSRWLockExclusive(&m_lock);
        WakeAllConditionVariable(&m_doneChanged);
        return;
      }
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      ReleaseSRWLockExclusive(&m_lock);
      job();
      AcquireSRWLockExclusive(&m_lock);
      ++m_done;
      ReleaseSRWLockExclusive(&m_lock);
      WakeAllConditionVariable(&m_doneChanged);
    }
  }

  SRWLOCK m_lock = SRWLOCK_INIT;                               // guards everything below
  CONDITION_VARIABLE m_wake = CONDITION_VARIABLE_INIT;         // a job posted, or the stop
  CONDITION_VARIABLE m_doneChanged = CONDITION_VARIABLE_INIT;  // a job done, or Run ended
  std::deque<std::function<void()>> m_jobs;
  size_t m_done = 0;
  bool m_stop = false;
  bool m_finished = false;  // Run has returned its last job and ends
  std::thread m_thread;
};

// Runs call on another thread and waits up to timeoutMs for it (EndDeadlocked when it does not return).
struct CallBoundedContext {
  std::function<void()> call;
};

inline DWORD WINAPI CallBoundedThread(LPVOID p) {
  auto* context = static_cast<CallBoundedContext*>(p);
  context->call();
  delete context;
  return 0;
}

inline void CallBounded(const std::function<void()>& call, DWORD timeoutMs, const char* what) {
  auto* context = new CallBoundedContext{call};
  HANDLE thread = CreateThread(nullptr, 0, &CallBoundedThread, context, 0, nullptr);
  if (!thread) {
    delete context;
    call();
    return;
  }
  if (WaitForSingleObject(thread, timeoutMs) != WAIT_OBJECT_0) {
    EndDeadlocked(what, timeoutMs);
  }
  CloseHandle(thread);
}

}  // namespace mivo_test
