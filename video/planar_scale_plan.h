// The scaler's column plan, shared by its SSSE3 and AVX2 rows. Every destination row samples
// the same source columns, so the byte shuffles are worked out once per call, on the stack.
#pragma once

#include <cstdint>

namespace mivo::planar {

constexpr int kPlanMaxBlocks = 128;  // blocks of 16 destination columns: widths up to 2048
constexpr int kPlanMaxLoads = 8;     // 16-byte source vectors one block may draw on

struct ColumnPlan {
  int blocks;
  int loads;
  int start[kPlanMaxBlocks];  // first destination column of the block
  int base[kPlanMaxBlocks];   // first source column loaded for it
  // 0 or 1 when the block takes every second byte from base + phase; -1 otherwise.
  int8_t stride2Phase[kPlanMaxBlocks];
  alignas(16) uint8_t mask[kPlanMaxBlocks][kPlanMaxLoads][16];
};

// False when the sizes fall outside what the plan can hold; the caller then scales otherwise.
bool MakeColumnPlan(ColumnPlan& plan, int srcW, int dstW, int32_t stepX);

}  // namespace mivo::planar
