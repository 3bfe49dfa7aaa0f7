// Names every step of a long test and ends the process when one outlasts its bound, or when any
// thread crashes, so a hang or a crash fails at once with the step under way instead of waiting
// for CTest's limit or for Wine's debugger.
#pragma once
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace mivo_test {

constexpr int kExitHang = 3;  // as CallBounded's deadlock
constexpr int kExitCrash = 4;

class StepWatchdog {
 public:
  // lastWords runs once before the process ends: "hang" or "crash", and what was under way.
  StepWatchdog(DWORD boundMs, std::function<void(const char* what, const std::string& detail)> lastWords);
  ~StepWatchdog();
  StepWatchdog(const StepWatchdog&) = delete;
  StepWatchdog& operator=(const StepWatchdog&) = delete;

  // A step under way from construction to destruction; steps of several threads may overlap.
  class Step {
   public:
    Step(StepWatchdog& watchdog, std::string name);
    ~Step();
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

   private:
    StepWatchdog& m_watchdog;
    int m_id;
  };

  // Every step under way, oldest first, separated by "; ".
  std::string StepsUnderWay();
  // The longest step that has ended since the last call, and how long it took; then forgets it.
  std::string TakeSlowestStep(DWORD* ms);

 private:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string name;
    Clock::time_point began;
    Clock::time_point deadline;
  };
  int Begin(std::string name);
  void End(int id);
  void Watch();
  [[noreturn]] void Die(const char* what, const std::string& detail, int exitCode);
  static LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* info);

  const DWORD m_boundMs;
  const std::function<void(const char*, const std::string&)> m_lastWords;
  std::mutex m_mutex;  // guards the members below
  std::condition_variable m_changed;
  std::map<int, Entry> m_steps;
  int m_nextId = 0;
  std::string m_slowestName;
  Clock::duration m_slowest{};
  bool m_quit = false;
  std::thread m_thread;
  static StepWatchdog* s_instance;  // the unhandled-exception filter's watchdog
};

}  // namespace mivo_test
