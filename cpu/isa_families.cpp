// Every kernel family in one place: the variable that lowers it and the levels it has variants
// for. Variants exist only in x86 builds; elsewhere CpuHas leaves each family its reference.
#include "isa.h"

namespace mivo {

IsaFamily& ResampleIsaFamily() {
  static IsaFamily family("MIVO_RESAMPLE_ISA", {Isa::Reference, Isa::Sse2, Isa::Avx2, Isa::Avx512});
  return family;
}

IsaFamily& VideoIsaFamily() {
  static IsaFamily family("MIVO_VIDEO_ISA", {Isa::Reference, Isa::Sse2, Isa::Ssse3, Isa::Avx2});
  return family;
}

}  // namespace mivo
