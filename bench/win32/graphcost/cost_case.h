// The streams each filter is measured on, how the filter is set up for them, and the time the
// cores' own functions take on the same data in this process. Each filter's cases live in its
// bench folder (bench/win32/<filter>/cost_case.cpp, which defines CostCaseRows_<filter>());
// bench_graphcost takes them from every filter's folder that has one and names the filters
// without.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chain_timer.h"

namespace mivo_test {

struct CostCase {
  const char* filter;
  const char* data;
  ChainStream stream;
  CLSID clsid;
  void (*configure)(IBaseFilter* filter);  // may be null
  // Seconds the cores' functions take on the whole stream, called directly.
  double (*kernels)(const ChainStream& stream);
  // Buffers of its own the filter takes from the platform's allocator per input sample: one per
  // output sample, none for the in-place filter.
  double ownBuffersPerInput;
};

// One filter's cases.
using FilterCostCases = std::vector<CostCase>;

// Every filter's cases, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<FilterCostCases>& CostCaseRows();

constexpr REFERENCE_TIME k40ms = 400000;
constexpr REFERENCE_TIME k30fps = 333333;

// Buffers for the direct calls: 64-byte aligned, each ring member 1088 bytes further modulo
// 4096 than the one before, so no source and destination are 4 KiB-aliased.
class Ring {
 public:
  Ring(size_t count, size_t bytes, size_t skew) : m_stride(((bytes + 4095) & ~size_t(4095)) + 1088) {
    m_storage.resize(m_stride * count + skew + 64);
    const auto base = reinterpret_cast<uintptr_t>(m_storage.data());
    m_first = reinterpret_cast<uint8_t*>(((base + 63) & ~uintptr_t(63)) + skew);
    m_count = count;
  }
  uint8_t* operator[](size_t k) { return m_first + (k % m_count) * m_stride; }

 private:
  std::vector<uint8_t> m_storage;
  size_t m_stride;
  size_t m_count = 1;
  uint8_t* m_first = nullptr;
};

// count 40 ms blocks of a 16-bit tone.
ChainStream Audio(int rate, int channels, long count);

// count YUY2 frames at 30 fps.
ChainStream Video(int w, int h, long count);

// The stream's format.
const BITMAPINFOHEADER& Header(const ChainStream& s);
const WAVEFORMATEX& Wave(const ChainStream& s);

// What the pacer grants each frame of the stream at the given output rate.
std::vector<int> Copies(const ChainStream& s, double rate);

// The average output samples per input sample at the given output rate.
double OutputsPerInput(const ChainStream& s, double rate);

// For a filter whose work is no core's: nothing to time.
double NoKernel(const ChainStream&);

}  // namespace mivo_test
