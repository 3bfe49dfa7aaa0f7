// main of every Windows test program. GoogleTest on Windows starts a watcher thread the first time
// a thread uses one of its thread-locals (SCOPED_TRACE, a failed assertion). Wine 8 dies of SIGSEGV
// when ExitProcess kills a thread it is still setting up, so a watcher started by a program's last
// test could crash the program after every test had passed. The main thread's watcher therefore
// starts here, and the tests run once it is running.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Set by each new thread when it reaches its DLL_THREAD_ATTACH, after Wine has set it up.
HANDLE g_threadAttached = nullptr;

void NTAPI OnThreadEvent(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH && g_threadAttached) SetEvent(g_threadAttached);
}

const DWORD kWatcherStartMs = 20000;

}  // namespace

// A TLS callback: the loader calls it on every thread that starts, before the thread's function.
extern "C" __attribute__((section(".CRT$XLM"), used)) const PIMAGE_TLS_CALLBACK mivo_test_thread_event = OnThreadEvent;

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  g_threadAttached = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_threadAttached) {
    fprintf(stderr, "test main: CreateEvent failed (%lu)\n", GetLastError());
    return 1;
  }
  { SCOPED_TRACE("starts GoogleTest's thread-local watcher for the main thread"); }
  // No other thread starts this early: the first one to attach is the watcher.
  if (WaitForSingleObject(g_threadAttached, kWatcherStartMs) != WAIT_OBJECT_0) {
    fprintf(stderr, "test main: GoogleTest's watcher thread did not start within %lu ms\n",
            static_cast<unsigned long>(kWatcherStartMs));
    return 1;
  }
  return RUN_ALL_TESTS();
}
