/*
 * Settles which instruction-set level a kernel family runs at. CpuHas holds what the processor and
 * OS support, and an IsaFamily combines that with its own bit mask of levels. Control falls from
 * Active to Chosen to Best on first use, and each of the first two keeps its answer in an atomic
 * where a negative value means undecided.
 */
#include "isa.h"

#include <cstdlib>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace mivo {

namespace {

#if defined(__i386__) || defined(__x86_64__)
// AVX-512 needs the CPU's avx512f, avx512bw and avx512vl and an OS that saves the opmask and all
// 512-bit registers on a switch (XCR0 bits 1, 2, 5, 6 and 7).
bool Avx512Usable() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // XGETBV below raises an invalid-opcode fault unless the OS has set OSXSAVE, so this test has to
  // come first.
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_OSXSAVE)) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  if (!(ebx & bit_AVX512F) || !(ebx & bit_AVX512BW) || !(ebx & bit_AVX512VL)) return false;
  unsigned xcr0_lo = 0, xcr0_hi = 0;
  __asm__ volatile("xgetbv" : "=a"(xcr0_lo), "=d"(xcr0_hi) : "c"(0));
  // All five bits must be set: an OS that saves only SSE and AVX state gives 0x06 and is refused.
  return (xcr0_lo & 0xE6u) == 0xE6u;
}
#endif

bool Detect(Isa isa) {
  switch (isa) {
    case Isa::Reference:
      return true;
#if defined(__i386__) || defined(__x86_64__)
    case Isa::Sse2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("sse2");
    case Isa::Ssse3:
      __builtin_cpu_init();
      return __builtin_cpu_supports("ssse3");
    case Isa::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2");
    case Isa::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && Avx512Usable();
#else
    default:
      return false;
#endif
  }
  return false;
}

bool Below(Isa a, Isa b) { return static_cast<int>(a) < static_cast<int>(b); }

}  // namespace

const char* IsaName(Isa isa) {
  switch (isa) {
    case Isa::Reference:
      return "reference";
    case Isa::Sse2:
      return "sse2";
    case Isa::Ssse3:
      return "ssse3";
    case Isa::Avx2:
      return "avx2";
    case Isa::Avx512:
      return "avx512";
  }
  return "?";
}

// CPUID is slow (under a hypervisor it leaves the guest), and the test hooks ask often.
bool CpuHas(Isa isa) {
  // Indexed by the enum's value, so the entries must stay in the order of Isa.
  static const bool has[kIsaLevels] = {true, Detect(Isa::Sse2), Detect(Isa::Ssse3), Detect(Isa::Avx2),
                                       Detect(Isa::Avx512)};
  const int i = static_cast<int>(isa);
  return i >= 0 && i < kIsaLevels && has[i];
}

IsaFamily::IsaFamily(const char* environment, std::initializer_list<Isa> levels) : m_environment(environment) {
  // Reference, Sse2, Avx2 and Avx512 set bits 0, 1, 3 and 4, giving 0x1B.
  for (Isa isa : levels) m_levels |= 1u << static_cast<int>(isa);
}

bool IsaFamily::Runs(Isa isa) const {
  const int i = static_cast<int>(isa);
  // The range test comes first because it keeps the shift count and the table index valid.
  return i >= 0 && i < kIsaLevels && (m_levels >> i & 1u) && CpuHas(isa);
}

Isa IsaFamily::Best() const {
  Isa best = Isa::Reference;
  // Runs upwards, so the last level that passes is the highest; a level the family lacks is
  // skipped.
  for (int i = 0; i < kIsaLevels; ++i)
    if (Runs(static_cast<Isa>(i))) best = static_cast<Isa>(i);
  return best;
}

Isa IsaFamily::Chosen() const {
  int chosen = m_chosen.load(std::memory_order_relaxed);
  if (chosen < 0) {
    Isa isa = Best();
    if (const char* name = std::getenv(m_environment)) {
      for (int i = 0; i < kIsaLevels; ++i) {
        const Isa named = static_cast<Isa>(i);
        // With Avx2 as the best level, "sse2" lowers the choice, while "avx512" fails Below and
        // changes nothing.
        if ((m_levels >> i & 1u) && std::strcmp(name, IsaName(named)) == 0 && Below(named, isa)) isa = named;
      }
    }
    chosen = static_cast<int>(isa);
    m_chosen.store(chosen, std::memory_order_relaxed);
  }
  return static_cast<Isa>(chosen);
}

Isa IsaFamily::Active() const {
  int isa = m_active.load(std::memory_order_relaxed);
  if (isa < 0) {
    isa = static_cast<int>(Chosen());
    m_active.store(isa, std::memory_order_relaxed);
  }
  return static_cast<Isa>(isa);
}

bool IsaFamily::Force(Isa isa) {
  if (!Runs(isa)) return false;
  // Only m_active changes, so Chosen() still reports the unforced level, and the forced one may be
  // higher.
  m_active.store(static_cast<int>(isa), std::memory_order_relaxed);
  return true;
}

}  // namespace mivo
