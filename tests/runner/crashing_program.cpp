// Writes through a null pointer, on its main thread or on a second one while the main thread
// waits for it: crashing_program main|thread.
#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void Crash(const char* where) {
  printf("crashing on the %s thread\n", where);
  fflush(stdout);
  *static_cast<volatile int*>(nullptr) = 1;
}

DWORD WINAPI CrashOnThread(void*) {
  Crash("second");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && strcmp(argv[1], "main") == 0) {
    Crash("main");
  } else if (argc == 2 && strcmp(argv[1], "thread") == 0) {
    HANDLE thread = CreateThread(nullptr, 0, CrashOnThread, nullptr, 0, nullptr);
    if (!thread) return 2;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
  fprintf(stderr, "usage: crashing_program main|thread\n");
  return 2;
}
