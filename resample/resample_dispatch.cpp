#include "resample2.h"
#include "resample_kernels.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

bool cpu_has(ResampleIsa isa) {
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
#else
    default:
      return false;
#endif
  }
  return false;
}

ResampleIsa initial_isa() {
  ResampleIsa best = cpu_has(ResampleIsa::Avx2)   ? ResampleIsa::Avx2
                     : cpu_has(ResampleIsa::Sse2) ? ResampleIsa::Sse2
                                                  : ResampleIsa::Reference;
  if (const char* forced = std::getenv("MIVO_RESAMPLE_ISA")) {
    if (std::strcmp(forced, "reference") == 0)
      best = ResampleIsa::Reference;
    else if (std::strcmp(forced, "sse2") == 0 && best == ResampleIsa::Avx2)
      best = ResampleIsa::Sse2;
  }
  return best;
}

std::atomic<int> g_isa{-1};

}  // namespace

bool resample_isa_supported(ResampleIsa isa) { return cpu_has(isa); }

ResampleIsa resample_isa() {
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

const char* resample_isa_name(ResampleIsa isa) {
  switch (isa) {
    case ResampleIsa::Reference:
      return "reference";
    case ResampleIsa::Sse2:
      return "sse2";
    case ResampleIsa::Avx2:
      return "avx2";
  }
  return "?";
}
