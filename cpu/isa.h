// Instruction-set levels and the choice among a kernel family's variants. Every core with SIMD
// kernels (the resampler, the picture routines, the downmix) names its variants by these levels
// and asks its family which one to run.
#pragma once

#include <atomic>
#include <initializer_list>

namespace mivo {

// Ordered: on x86 each level includes the ones before it.
enum class Isa { Reference, Sse2, Ssse3, Avx2, Avx512 };
constexpr int kIsaLevels = 5;

// "reference", "sse2", "ssse3", "avx2", "avx512": the names the environment variables take.
const char* IsaName(Isa isa);

// Whether this CPU, and for the wide registers the OS, runs code of that level. Reference
// always; nothing else outside x86. Asked of the CPU once.
bool CpuHas(Isa isa);

// One family of kernels that share a choice: the levels it has variants for, the environment
// variable that lowers the choice, and a test hook. The choice is made on first use: the best of
// the family's levels the CPU runs, lowered (never raised) when the variable names another of
// the family's levels; any other value is ignored.
class IsaFamily {
 public:
  IsaFamily(const char* environment, std::initializer_list<Isa> levels);

  // One of the family's levels that the CPU runs.
  bool Runs(Isa isa) const;
  // The best level the family runs on this CPU.
  Isa Best() const;
  // Best(), lowered by the environment variable; the same for the whole process.
  Isa Chosen() const;
  // The level in use: Chosen() until Force() sets another.
  Isa Active() const;
  // Test hook: use isa from now on; false, and no change, when !Runs(isa).
  bool Force(Isa isa);

 private:
  const char* m_environment;
  unsigned m_levels = 0;  // bit i: the family has level i
  mutable std::atomic<int> m_chosen{-1};
  mutable std::atomic<int> m_active{-1};
};

// The families and their variables. The downmix feeds the resampler's channel layer only, so it
// goes with the resampler's family.
IsaFamily& ResampleIsaFamily();  // MIVO_RESAMPLE_ISA: reference, sse2, avx2, avx512
IsaFamily& VideoIsaFamily();     // MIVO_VIDEO_ISA: reference, sse2, ssse3, avx2

}  // namespace mivo
