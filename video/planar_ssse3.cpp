// SSSE3 variant of the scaler: pshufb gathers 16 output bytes from a few source vectors.
#include "planar_kernels.h"
#include "planar_plane_loops.h"
#include "planar_scale_rows.h"

namespace mivo::planar {

void ScalePlaneSsse3(const uint8_t* src, int srcStride, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  const int32_t stepX = ScaleStep(srcW, dstW);
  const int32_t stepY = ScaleStep(srcH, dstH);
  // Halving needs no shuffle: the SSE2 shifts and packs take whole registers.
  ColumnPlan plan;
  if (IsHalving(stepX, dstW) || !MakeColumnPlan(plan, srcW, dstW, stepX)) {
    ScalePlaneSse2(src, srcStride, srcW, srcH, dst, dstW, dstH);
    return;
  }
  WithLoads(plan.loads, [&](auto loads) {
    constexpr int kLoads = decltype(loads)::value;
    ScaleRows<false>(src, srcStride, srcW, dst, dstW, dstH, stepX, stepY, [&](const uint8_t* srcRow, uint8_t* dstRow) {
      for (int b = 0; b < plan.blocks; ++b) Block16<kLoads>(plan, b, srcRow, dstRow);
      return dstW;
    });
  });
}

}  // namespace mivo::planar
