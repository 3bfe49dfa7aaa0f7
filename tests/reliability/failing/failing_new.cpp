/*
 * Replaces the global new and delete with versions that number the counted allocations, fail the
 * one whose number was armed, and keep a tally of live blocks. The operators at the end go through
 * Allocate and Free, which share a header placed before each block. FailAt restarts the numbering
 * and the step counts before a run; the query functions then tell whether the armed number was
 * reached, in which step, and what is still live. The live tally runs on across FailAt calls, so a
 * caller compares it before and after a run.
 */
#include "failing_new.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "fault_plan.h"

namespace mivo_test {

namespace failing_new {

namespace {

constexpr int kMaxSteps = 16;
std::atomic<long> g_failAt{-1};
std::atomic<long> g_allocations{0};
std::atomic<long> g_live{0};
std::atomic<bool> g_failed{false};
std::atomic<const char*> g_step{"(none)"};
std::atomic<const char*> g_failedStep{"(none)"};
const char* g_stepNames[kMaxSteps] = {};
std::atomic<long> g_stepCounts[kMaxSteps] = {};
char g_stepText[1024];

// Every block carries a header just before what new hands out, so delete knows whether new
// counted it and how it was made; the block starts the header's width (or the alignment) earlier.
struct alignas(16) Header {
  // The 16-byte alignment also pads the struct to 16 bytes, so the header ends exactly where the
  // user's memory begins.
  unsigned magic;
  bool counted;
  bool aligned;
};
constexpr unsigned kMagic = 0x4E455721;

struct Tracked {
  void* p;
  size_t size;
  const char* step;
};
Tracked g_tracked[8192];
std::atomic_flag g_trackLock = ATOMIC_FLAG_INIT;
// Works in a fixed table under a spin lock, because a container here would call new from inside
// new. Adding takes the first empty slot and removing empties it again; with the table full a
// block goes unlisted, though g_live still counts it.
void DebugTrack(void* p, size_t size, bool add) {
  while (g_trackLock.test_and_set()) {}
  for (auto& t : g_tracked) {
    if (add && !t.p) {
      t = {p, size, g_step.load()};
      break;
    }
    if (!add && t.p == p) {
      t.p = nullptr;
      break;
    }
  }
  g_trackLock.clear();
}

void CountStep() {
  const char* step = g_step.load();
  for (int i = 0; i < kMaxSteps; ++i) {
    // Steps are told apart by pointer, not by text, and a name keeps its slot after FailAt zeroes
    // the counts. Once all 16 slots are taken, further steps are not counted.
    if (g_stepNames[i] == step) {
      ++g_stepCounts[i];
      return;
    }
    if (!g_stepNames[i]) {
      g_stepNames[i] = step;
      ++g_stepCounts[i];
      return;
    }
  }
}

void* Allocate(size_t size, size_t alignment) {
  // An exempt allocation takes no number and cannot be the one that fails, but it still gets a
  // header that says so. Free goes by that flag, so the block may be freed inside or outside an
  // exempt scope without upsetting g_live.
  const bool counted = t_allocationsExempt == 0;
  if (counted) {
    const long index = g_allocations++;
    CountStep();
    // Numbers start at 0, so -1 never matches. The failed allocation uses up its number and counts
    // for its step, but never becomes live.
    if (index == g_failAt.load()) {
      g_failedStep = g_step.load();
      g_failed = true;
      return nullptr;
    }
  }
  // With alignment 64 the user's memory starts 64 bytes into the block and the header fills bytes
  // 48 to 63; with alignment 0 or 16 the offset is 16.
  const size_t headerSize = alignment > sizeof(Header) ? alignment : sizeof(Header);
  const bool aligned = alignment != 0;
  char* block = static_cast<char*>(aligned ? _aligned_malloc(size + headerSize, alignment) : malloc(size + headerSize));
  if (!block) return nullptr;
  char* user = block + headerSize;
  Header* header = reinterpret_cast<Header*>(user) - 1;
  header->magic = kMagic;
  header->counted = counted;
  header->aligned = aligned;
  if (counted) {
    ++g_live;
    DebugTrack(user, size, true);
  }
  return user;
}

void Free(void* p, size_t alignment) {
  if (!p) return;
  // The offset is worked out again from the alignment given to delete, so it must be the one given
  // to new; otherwise the block's start is missed.
  const size_t headerSize = alignment > sizeof(Header) ? alignment : sizeof(Header);
  char* user = static_cast<char*>(p);
  Header* header = reinterpret_cast<Header*>(user) - 1;
  if (header->counted) {
    --g_live;
    DebugTrack(user, 0, false);
  }
  char* block = user - headerSize;
  // Memory from _aligned_malloc must go back through _aligned_free, and the header remembers which
  // call made it.
  if (header->aligned)
    _aligned_free(block);
  else
    free(block);
}

void* AllocateOrThrow(size_t size, size_t alignment) {
  void* p = Allocate(size, alignment);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void FailAt(long k) {
  g_allocations = 0;
  g_failed = false;
  g_failedStep = "(none)";
  for (auto& count : g_stepCounts) count = 0;
  // Armed after the counters are reset, so k counts from this call on.
  g_failAt = k;
}
long Allocations() { return g_allocations.load(); }
long Live() { return g_live.load(); }
void DumpLive() {
  for (auto& t : g_tracked)
    if (t.p) fprintf(stderr, "live %p %u %s\n", t.p, (unsigned)t.size, t.step);
}
bool Failed() { return g_failed.load(); }
const char* FailedStep() { return g_failedStep.load(); }
void SetStep(const char* step) { g_step = step; }

const char* StepCounts() {
  size_t used = 0;
  g_stepText[0] = '\0';
  for (int i = 0; i < kMaxSteps && g_stepNames[i]; ++i) {
    if (g_stepCounts[i] == 0) continue;
    used += static_cast<size_t>(snprintf(g_stepText + used, sizeof g_stepText - used, "%s%s %ld", used ? ", " : "",
                                         g_stepNames[i], g_stepCounts[i].load()));
    // snprintf returns the length it wanted to write, so a cut-off text can push used past the
    // buffer; stopping here keeps the remaining size from wrapping below zero.
    if (used >= sizeof g_stepText) break;
  }
  return g_stepText;
}

}  // namespace failing_new

}  // namespace mivo_test

using mivo_test::failing_new::Allocate;
using mivo_test::failing_new::AllocateOrThrow;
using mivo_test::failing_new::Free;

// Alignment 0 selects plain malloc. The throwing forms turn a null into std::bad_alloc, while the
// nothrow forms hand it back.
void* operator new(size_t size) { return AllocateOrThrow(size, 0); }
void* operator new[](size_t size) { return AllocateOrThrow(size, 0); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return AllocateOrThrow(size, static_cast<size_t>(a)); }
void* operator new(size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(a));
}
void* operator new[](size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return Allocate(size, static_cast<size_t>(a));
}
void operator delete(void* p) noexcept { Free(p, 0); }
void operator delete[](void* p) noexcept { Free(p, 0); }
void operator delete(void* p, size_t) noexcept { Free(p, 0); }
void operator delete[](void* p, size_t) noexcept { Free(p, 0); }
// The nothrow forms of delete run when a constructor throws after a nothrow new.
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p, 0); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p, 0); }
void operator delete(void* p, std::align_val_t a) noexcept { Free(p, static_cast<size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { Free(p, static_cast<size_t>(a)); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { Free(p, static_cast<size_t>(a)); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { Free(p, static_cast<size_t>(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept { Free(p, static_cast<size_t>(a)); }
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept { Free(p, static_cast<size_t>(a)); }
