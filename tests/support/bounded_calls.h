// Calls that may block, made so a test never hangs: a job thread whose progress the test waits
// for with a bound, and a call that ends the test program when it does not return in time.
#pragma once
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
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
class JobThread {
 public:
  static constexpr DWORD kFinishMs = 120000;

  JobThread() : m_thread([this] { Run(); }) {}
  ~JobThread() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_stop = true;
    m_wake.notify_all();
    if (!m_doneChanged.wait_for(lock, std::chrono::milliseconds(kFinishMs), [&] { return m_finished; }))
      EndDeadlocked("a job of the test's upstream thread", kFinishMs);
    lock.unlock();
    m_thread.join();
  }
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  void Post(std::function<void()> job) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_jobs.push_back(std::move(job));
    }
    m_wake.notify_all();
  }
  // True once count jobs have finished, false when the bound runs out first.
  bool WaitDone(size_t count, DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_doneChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_done >= count; });
  }
  size_t Done() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_done;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [&] { return m_stop || !m_jobs.empty(); });
        if (m_jobs.empty()) {
          m_finished = true;
          m_doneChanged.notify_all();
          return;
        }
        job = std::move(m_jobs.front());
        m_jobs.pop_front();
      }
      job();
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_done;
      }
      m_doneChanged.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_doneChanged;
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
