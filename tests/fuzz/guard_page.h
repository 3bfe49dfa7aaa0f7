// A page that faults on any access: what a routine receives for a size it must refuse, so that
// reading or writing even one byte of it ends the run.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace mivo_test {

inline uint8_t* InaccessiblePage() {
  static uint8_t* page = [] {
    void* p = mmap(nullptr, static_cast<size_t>(sysconf(_SC_PAGESIZE)), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) std::abort();
    return static_cast<uint8_t*>(p);
  }();
  return page;
}

}  // namespace mivo_test
