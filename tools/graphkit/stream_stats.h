// What one element of a running graph has seen, updated on streaming threads and read by
// another thread while it runs.
#pragma once
#include <atomic>

namespace mivo {

struct StreamStats {
  std::atomic<long long> samplesIn{0};
  std::atomic<long long> bytesIn{0};
  std::atomic<long long> samplesOut{0};
  std::atomic<long long> bytesOut{0};
  std::atomic<long long> lastStop{-1};  // latest stop (or start) time that passed, 100-ns units
  std::atomic<bool> endOfStream{false};
};

}  // namespace mivo
