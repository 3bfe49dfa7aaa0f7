/*
 * Chooses which inner-product variant the resampler runs on this CPU and remembers the choice for
 * the whole process. The first call of resample_isa() takes the widest supported set, lets the
 * environment lower it, and stores the result in one atomic that later calls just read.
 * resample_set_isa() overwrites that atomic, and if called first it bypasses the environment.
 */
#include "resample2.h"
#include "resample_kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace {

#if defined(__i386__) || defined(__x86_64__)
// AVX-512 needs the CPU's avx512f and avx512bw and an OS that saves the opmask and all 512-bit
// registers on a switch (XCR0 bits 1, 2, 5, 6 and 7).
bool avx512_usable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // OSXSAVE has to be tested before xgetbv below, which faults as an illegal instruction when the
  // OS has not enabled it.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if (!(ebx & bit_AVX512F) || !(ebx & bit_AVX512BW) || !(ebx & bit_AVX512VL)) return false;
  unsigned xcr0_lo = 0, xcr0_hi = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  return (xcr0_lo & 0xE6u) == 0xE6u;
}
#endif

bool cpu_detect(ResampleIsa isa) {
  switch (isa) {
    case ResampleIsa::Reference:
      return true;
#if defined(__i386__) || defined(__x86_64__)
    case ResampleIsa::Sse2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse2");
    case ResampleIsa::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case ResampleIsa::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && avx512_usable();
#else
    default:
      return false;
#endif
  }
  return false;
}

// CPUID is slow (under a hypervisor it leaves the guest), and the test hook asks on every
// call: the answers are found once.
bool cpu_has(ResampleIsa isa) {
  // Indexed by the enum's value, so the entries must keep the order of ResampleIsa.
  static const bool has[] = {true, cpu_detect(ResampleIsa::Sse2), cpu_detect(ResampleIsa::Avx2),
                             cpu_detect(ResampleIsa::Avx512)};
  const int i = static_cast<int>(isa);
  return i >= 0 && i < 4 && has[i];
}

ResampleIsa initial_isa() {
  ResampleIsa best = ResampleIsa::Reference;
  for (ResampleIsa isa : {ResampleIsa::Sse2, ResampleIsa::Avx2, ResampleIsa::Avx512})
    if (cpu_has(isa)) best = isa;
  // A name can only lower the choice: "avx2" on a CPU that stops at SSE2 fails isa < best and
  // leaves sse2. Unknown names change nothing, nor does "avx512", which has nothing above it to
  // lower.
  if (const char* forced = std::getenv("MIVO_RESAMPLE_ISA")) {
    for (ResampleIsa isa : {ResampleIsa::Reference, ResampleIsa::Sse2, ResampleIsa::Avx2})
      if (std::strcmp(forced, resample_isa_name(isa)) == 0 && isa < best) best = isa;
  }
  return best;
}

// -1 means not chosen yet; otherwise a ResampleIsa value.
std::atomic<int> g_isa{-1};

}  // namespace

bool resample_isa_supported(ResampleIsa isa) { return cpu_has(isa); }

ResampleIsa resample_isa() {
  // Relaxed order is enough because the integer publishes no other data.
  int isa = g_isa.load(std::memory_order_relaxed);
  if (isa < 0) {
    isa = static_cast<int>(initial_isa());
    g_isa.store(isa, std::memory_order_relaxed);
  }
  return static_cast<ResampleIsa>(isa);
}

bool resample_set_isa(ResampleIsa isa) {
  if (!cpu_has(isa)) return false;
  g_isa.store(static_cast<int>(isa), std::memory_order_relaxed);
  return true;
}

// The environment variable is compared with these strings, so renaming one changes the accepted
// setting.
const char* resample_isa_name(ResampleIsa isa) {
  switch (isa) {
    case ResampleIsa::Reference:
      return "reference";
    case ResampleIsa::Sse2:
      return "sse2";
    case ResampleIsa::Avx2:
      return "avx2";
    case ResampleIsa::Avx512:
      return "avx512";
  }
  return "?";
}
