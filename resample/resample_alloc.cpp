#include "resample_alloc.h"

#include <atomic>
#include <new>

namespace {
// 64-byte blocks: a coefficient row or a SIMD load never straddles a cache line needlessly.
constexpr std::align_val_t kAlignment{64};
std::atomic<int> g_failAfter{-1};

// False when the test hook fails this allocation.
bool allowed() {
  int left = g_failAfter.load(std::memory_order_relaxed);
  if (left < 0) return true;
  g_failAfter.store(left - 1, std::memory_order_relaxed);
  return left != 0;
}
}  // namespace

void* resample_alloc(std::size_t bytes) {
  return allowed() ? ::operator new(bytes ? bytes : 1, kAlignment, std::nothrow) : nullptr;
}

void resample_free(void* block) {
  if (block) ::operator delete(block, kAlignment);
}

void* resample_alloc_samples(std::size_t bytes) {
  return allowed() ? ::operator new(bytes ? bytes : 1, std::nothrow) : nullptr;
}

void resample_free_samples(void* block) { ::operator delete(block); }

void resample_fail_allocation_after(int successes) { g_failAfter.store(successes, std::memory_order_relaxed); }
