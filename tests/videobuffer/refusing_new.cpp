/*
 * Plain and nothrow allocations of the program this is linked into pass one size check before
 * malloc, and the replaced deletes give the blocks back to free. The limit and the refusal count
 * are atomics shared by whichever threads allocate. Until RefuseAbove is called the limit is 0,
 * which turns the check off.
 */
#include "refusing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace mivo_test {

namespace refusing_new {

namespace {

std::atomic<size_t> g_limit{0};
std::atomic<long> g_refused{0};

void* Allocate(size_t size) noexcept {
  const size_t limit = g_limit.load();
  if (limit != 0 && size > limit) {
    ++g_refused;
    return nullptr;
  }
  // A request for zero bytes asks malloc for 1, since malloc(0) may return null and
  // AllocateOrThrow would turn that into bad_alloc.
  return malloc(size ? size : 1);
}

void* AllocateOrThrow(size_t size) {
  void* p = Allocate(size);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void RefuseAbove(size_t bytes) {
  g_refused = 0;
  g_limit = bytes;
}
long Refused() { return g_refused.load(); }

}  // namespace refusing_new

}  // namespace mivo_test

// The aligned forms stay the runtime's: they pair with its own aligned delete.
using mivo_test::refusing_new::Allocate;
using mivo_test::refusing_new::AllocateOrThrow;

void* operator new(size_t size) { return AllocateOrThrow(size); }
void* operator new[](size_t size) { return AllocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { free(p); }
void operator delete[](void* p) noexcept { free(p); }
void operator delete(void* p, size_t) noexcept { free(p); }
void operator delete[](void* p, size_t) noexcept { free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { free(p); }
