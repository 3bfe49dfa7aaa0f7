// The picture routines against their peers on the same input in one run: libyuv for the
// conversions and the nearest-neighbour scale, OpenCV's medianBlur (kernel 3) for the median,
// and memcpy of the same number of bytes as the bandwidth reference. Prints pixels per second
// and, at the end, the ratios.
//
// Every buffer starts 64-byte aligned, and the buffers of one arena sit 1088 bytes apart
// modulo 4096, so no source and destination are 4 KiB-aliased. OpenCV is held to one thread
// like the others.
#include "pin_cpu.h"

#include <benchmark/benchmark.h>
#include <libyuv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <random>
#include <string>
#include <vector>

#include "planar.h"
#include "planar_kernels.h"

using namespace mivo;

namespace {

class Arena {
 public:
  uint8_t* Add(size_t size) {
    const size_t page = 4096, stagger = 1088;
    // Rounds up to whole pages, as aligned_alloc wants a multiple of the alignment, and adds one
    // page for the shift below. 115200 bytes become 29 pages plus 1, 122880 bytes.
    const size_t bytes = (size + page - 1) / page * page + page;
    auto* p = static_cast<uint8_t*>(std::aligned_alloc(page, bytes));
    blocks_.emplace_back(p, std::free);
    // The new block is already counted, so the shifts run 1088, 2176, 3264, then 4352 % 4096 =
    // 256. 1088 is 17 x 64, which keeps the 64-byte alignment, and a shift stays below the extra
    // page.
    uint8_t* start = p + (blocks_.size() * stagger) % page;
    // Seeded from size and position, so a buffer has the same contents in each run. Filling it
    // also touches its pages before anything is timed.
    std::mt19937 rng(static_cast<uint32_t>(size + blocks_.size()));
    for (size_t i = 0; i < size; ++i) start[i] = static_cast<uint8_t>(rng() >> 24);
    return start;
  }

 private:
  std::vector<std::unique_ptr<uint8_t, decltype(&std::free)>> blocks_;
};

// Owns the buffers for the whole program: the registered bodies hold plain pointers into it and
// run only after the Register functions have returned.
Arena arena;

struct Size {
  int w, h;
};
std::string Name(Size s) { return std::to_string(s.w) + "x" + std::to_string(s.h); }

template <typename F>
void Register(const std::string& name, int64_t pixels, int64_t bytesTouched, F body) {
  // Copies the body and the counts into the benchmark, which runs later from main. ClobberMemory
  // makes the compiler treat the output as read, so the stores stay.
  benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
    for (auto _ : state) {
      body();
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
    state.SetBytesProcessed(state.iterations() * bytesTouched);
  })->Unit(benchmark::kMicrosecond);
}

void RegisterConversions(Size s) {
  const int W = s.w, H = s.h, q = W * H / 4;
  const int64_t touched = PackedFrameBytes(W, H) + Yv12PictureBytes(W, H);
  uint8_t* src = arena.Add(PackedFrameBytes(W, H));
  uint8_t* dst = arena.Add(Yv12PictureBytes(W, H));
  uint8_t* copy = arena.Add(touched / 2);
  const planar::Kernels sse2 = planar::KernelsFor(planar::Isa::Sse2);
  for (bool uyvy : {false, true}) {
    const std::string group = std::string(uyvy ? "uyvy" : "yuy2") + "/" + Name(s) + "/";
    Register(group + "mivo", W * H, touched, [=] { (uyvy ? UyvyToYv12 : Yuy2ToYv12)(src, 2 * W, dst, W, H); });
    Register(group + "mivo-sse2", W * H, touched,
             [=] { (uyvy ? sse2.uyvyToYv12 : sse2.yuy2ToYv12)(src, 2 * W, dst, W, H); });
    // I420 wants U before V; handing it the planes the other way round gives YV12.
    Register(group + "libyuv", W * H, touched, [=] {
      (uyvy ? libyuv::UYVYToI420 : libyuv::YUY2ToI420)(src, 2 * W, dst, W, dst + 5 * q, W / 2, dst + 4 * q, W / 2, W,
                                                       H);
    });
    Register(group + "memcpy", W * H, touched, [=] { std::memcpy(copy, src, touched / 2); });
  }
}

// padded: each plane's rows padded to 4 bytes, as decoders lay out widths such as 642.
void RegisterScale(Size from, Size to, bool padded = false) {
  const int dq = to.w * to.h / 4;
  auto padTo4 = [padded](int n) { return padded ? (n + 3) / 4 * 4 : n; };
  const int ys = padTo4(from.w), cs = padTo4(from.w / 2);
  uint8_t* src = arena.Add(static_cast<size_t>(ys) * from.h + 2 * static_cast<size_t>(cs) * (from.h / 2));
  const Yv12Source planes{{src, src + ys * from.h, src + ys * from.h + cs * (from.h / 2)}, {ys, cs, cs}};
  uint8_t* dst = arena.Add(Yv12PictureBytes(to.w, to.h));
  const int64_t pixels = to.w * to.h;
  const int64_t touched = 2 * Yv12PictureBytes(to.w, to.h);
  const std::string group = "scale/" + Name(from) + (padded ? "p" : "") + "->" + Name(to) + "/";
  const planar::Kernels sse2 = planar::KernelsFor(planar::Isa::Sse2);
  Register(group + "mivo", pixels, touched, [=] { ScaleYv12(planes, from.w, from.h, dst, to.w, to.h); });
  Register(group + "mivo-sse2", pixels, touched, [=] {
    sse2.scalePlane(planes.plane[0], ys, from.w, from.h, dst, to.w, to.h);
    sse2.scalePlane(planes.plane[1], cs, from.w / 2, from.h / 2, dst + 4 * dq, to.w / 2, to.h / 2);
    sse2.scalePlane(planes.plane[2], cs, from.w / 2, from.h / 2, dst + 5 * dq, to.w / 2, to.h / 2);
  });
  Register(group + "libyuv", pixels, touched, [=] {
    libyuv::I420Scale(planes.plane[0], ys, planes.plane[1], cs, planes.plane[2], cs, from.w, from.h, dst, to.w,
                      dst + 4 * dq, to.w / 2, dst + 5 * dq, to.w / 2, to.w, to.h, libyuv::kFilterNone);
  });
}

void RegisterMedian(Size s) {
  uint8_t* src = arena.Add(PlaneBytes(s.w, s.h));
  uint8_t* dst = arena.Add(PlaneBytes(s.w, s.h));
  const int64_t pixels = s.w * s.h;
  const std::string group = "median/" + Name(s) + "/";
  const planar::Kernels sse2 = planar::KernelsFor(planar::Isa::Sse2);
  Register(group + "mivo", pixels, 2 * pixels, [=] { Median3x3Luma(src, dst, s.w, s.h); });
  Register(group + "mivo-sse2", pixels, 2 * pixels, [=] { sse2.median3x3Luma(src, dst, s.w, s.h); });
  Register(group + "opencv", pixels, 2 * pixels, [=] {
    // The Mats only wrap the arena's memory. As out already has the size and type medianBlur
    // needs, the result is written to dst without a new allocation.
    const cv::Mat in(s.h, s.w, CV_8UC1, src);
    cv::Mat out(s.h, s.w, CV_8UC1, dst);
    cv::medianBlur(in, out, 3);
  });
}

// Collects each run's time so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Only plain runs are kept, not aggregates such as mean or standard deviation. A repeated name
    // overwrites the earlier time.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Iteration) times_[r.benchmark_name()] = r.GetAdjustedRealTime();
  }

  void PrintRatios() const {
    std::printf("\nRatios (time of the other / time of mivo; above 1 means mivo is faster):\n");
    for (const auto& [name, time] : times_) {
      const auto slash = name.rfind('/');
      // Only the exact name mivo opens a row; mivo-sse2 is one of the peers. Peers without a time,
      // filtered out or not registered for the group, are left out.
      if (name.compare(slash + 1, std::string::npos, "mivo") != 0) continue;
      const std::string group = name.substr(0, slash + 1);
      std::printf("  %-34s", group.c_str());
      for (const char* peer : {"libyuv", "opencv", "mivo-sse2"}) {
        auto it = times_.find(group + peer);
        if (it != times_.end()) std::printf("  %s %.2fx", peer, it->second / time);
      }
      // This ratio is the other way up: 12 us against 10 us for memcpy prints 1.20, so lower is
      // better.
      auto copy = times_.find(group + "memcpy");
      if (copy != times_.end()) std::printf("  mivo/memcpy time %.2f", time / copy->second);
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  const int cpu = pin_to_one_cpu();
  if (cpu >= 0)
    std::printf("pinned to CPU %d\n", cpu);
  else
    std::printf("not pinned: figures may mix CPUs\n");
  std::printf("mivo picture routines dispatch: %s\n", planar::IsaName(planar::ActiveIsa()));
  cv::setNumThreads(1);  // every routine here runs on one thread
  for (Size s : {Size{320, 240}, Size{720, 576}, Size{1920, 1080}}) RegisterConversions(s);
  for (Size from : {Size{720, 576}, Size{640, 480}, Size{176, 144}, Size{1280, 720}, Size{1920, 1080}})
    RegisterScale(from, {320, 240});
  // Decoders' pictures whose chroma width is odd, rows padded to 4 bytes.
  for (Size from : {Size{642, 362}, Size{854, 480}, Size{1366, 768}}) RegisterScale(from, {320, 240}, true);
  RegisterMedian({320, 240});
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
