#include "planar_scale_plan.h"

namespace mivo::planar {

bool MakeColumnPlan(ColumnPlan& plan, int srcW, int dstW, int32_t stepX) {
  if (dstW < 16) return false;
  plan.blocks = (dstW + 15) / 16;
  if (plan.blocks > kPlanMaxBlocks) return false;
  // The last block is moved left to end at dstW, overlapping the one before it.
  int span = 0;
  for (int b = 0; b < plan.blocks; ++b) {
    const int s = b * 16 < dstW - 16 ? b * 16 : dstW - 16;
    plan.start[b] = s;
    const int first = (s * stepX) >> 15;
    const int last = ((s + 15) * stepX) >> 15;
    if (last - first + 1 > span) span = last - first + 1;
  }
  plan.loads = (span + 15) / 16;
  if (plan.loads > kPlanMaxLoads || 16 * plan.loads > srcW) return false;
  // Loads start early enough near the right edge to stay inside the row.
  const int lastBase = srcW - 16 * plan.loads;
  for (int b = 0; b < plan.blocks; ++b) {
    int32_t sx = plan.start[b] * stepX;
    const int first = sx >> 15;
    const int base = first < lastBase ? first : lastBase;
    plan.base[b] = base;
    int offset[16];
    bool stride2 = first - base <= 1 && plan.loads >= 2;
    for (int i = 0; i < 16; ++i, sx += stepX) {
      offset[i] = (sx >> 15) - base;
      stride2 = stride2 && offset[i] == first - base + 2 * i;
    }
    // Blocks taking every second byte are gathered without masks.
    for (int k = 0; k < plan.loads && !stride2; ++k) {
      for (int i = 0; i < 16; ++i) {
        const int inVector = offset[i] - 16 * k;
        plan.mask[b][k][i] = inVector >= 0 && inVector < 16 ? static_cast<uint8_t>(inVector) : 0x80;
      }
    }
    plan.stride2Phase[b] = static_cast<int8_t>(stride2 ? first - base : -1);
  }
  return true;
}

}  // namespace mivo::planar
