/*
 * Drives ChannelResampler through creation and block runs, comparing frame counts, samples and
 * internal state with exact values. Most run tests push blocks through run_block, which sizes the
 * output and trims it to the frames produced, then look at carry_len and the core's position to
 * see what is kept for the next block. The log hook, the allocation countdown and the instruction
 * set choice are process-wide, so a test that changes one has to put it back before the next test
 * runs.
 */
#include "channel_resampler.h"
#include "resample_alloc.h"
#include "resample_kernels.h"
#include "test_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ResamplerDeleter {
  void operator()(ChannelResampler* r) const { channel_resampler_close(r); }
};
using ResamplerPtr = std::unique_ptr<ChannelResampler, ResamplerDeleter>;

// The hook is a plain function without a context argument, so the messages have to go into a
// global.
std::vector<std::string> g_log;
void record(const char* message) { g_log.push_back(message); }

class LogCapture {
 public:
  // Installs the recorder and keeps the hook it replaced, which the destructor puts back even when
  // an ASSERT leaves the test early. Clearing the log drops messages from earlier tests.
  LogCapture() : m_previous(channel_resampler_set_log_hook(record)) { g_log.clear(); }
  ~LogCapture() { channel_resampler_set_log_hook(m_previous); }

 private:
  ResampleLogHook m_previous;
};

// Runs one block; returns the frames written, keeping the output buffer's spare room intact.
std::vector<int16_t> run_block(ChannelResampler* r, const std::vector<int16_t>& input, int* produced = nullptr) {
  const int frames = static_cast<int>(input.size()) / r->in_channels;
  // Room for the block at the nominal ratio plus 16 frames. At equal rates 3200 input frames give
  // 3216, the per-block cap that the compensation test counts on.
  const int room = static_cast<int>(frames * r->ratio) + 16;
  std::vector<int16_t> output(static_cast<size_t>(room) * r->out_channels, 0x5A5A);
  const int n = channel_resampler_run(r, output.data(), input.data(), frames);
  if (produced) *produced = n;
  output.resize(static_cast<size_t>(n) * r->out_channels);
  return output;
}

// The first call has every argument out of range, yet the logged message is the one about input
// channels, which shows that this check comes before the others.
TEST(ChannelResamplerInit, ThreeInputChannelsFailFirst) {
  LogCapture log;
  EXPECT_EQ(channel_resampler_init(0, 3, 0, 0), nullptr);
  EXPECT_EQ(channel_resampler_init(2, 6, 32000, 48000), nullptr);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Resampling with input channels greater than 2 unsupported.",
                                             "Resampling with input channels greater than 2 unsupported."}));
}

TEST(ChannelResamplerInit, RefusesCountsAndRatesOutOfRange) {
  // Arguments are output channels, input channels, output rate, input rate. The last row fails on
  // size alone: the core's step is in_rate * 1024, and 2097152 * 1024 is 2^31, one past the
  // largest int.
  const int kRefused[][4] = {
      {1, 0, 32000, 48000}, {1, -1, 32000, 48000},    {0, 1, 32000, 48000}, {-2, 2, 32000, 48000},
      {9, 2, 32000, 48000}, {1, 1, 0, 48000},         {1, 1, 32000, 0},     {1, 1, -32000, 48000},
      {1, 1, 32000, -1},    {1, 1, 2097152, 2097152},
  };
  for (const auto& c : kRefused)
    EXPECT_EQ(channel_resampler_init(c[0], c[1], c[2], c[3]), nullptr)
        << c[0] << " " << c[1] << " " << c[2] << " " << c[3];
}

// The filtered count is the smaller of the two channel counts, and since input stops at two, so
// does the filtering. Six outputs from stereo still filter two channels.
TEST(ChannelResamplerInit, FiltersAtMostTwoChannels) {
  const int kCases[][3] = {{1, 1, 1}, {1, 2, 1}, {2, 1, 1}, {2, 2, 2}, {6, 2, 2}, {8, 1, 1}, {3, 2, 2}};
  for (const auto& c : kCases) {
    ResamplerPtr r(channel_resampler_init(c[0], c[1], 32000, 44100));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->filtered_channels, c[2]) << c[0] << " out, " << c[1] << " in";
    EXPECT_FLOAT_EQ(r->ratio, 32000.0f / 44100.0f);
    EXPECT_EQ(r->carry_len, 0);
  }
}

// Lets k allocations succeed and fails the next, raising k until init gets through. Each failure
// has to return null, and across all five just one message is logged.
TEST(ChannelResamplerInit, EveryFailedAllocationReturnsNull) {
  LogCapture log;
  int failures = 0;
  for (int k = 0; k < 10; ++k) {
    resample_fail_allocation_after(k);
    ResamplerPtr r(channel_resampler_init(2, 2, 32000, 44100));
    // Disarmed before the result is looked at, so that leaving the loop by break cannot carry the
    // failure into later tests.
    resample_fail_allocation_after(-1);
    if (r) break;
    ++failures;
  }
  EXPECT_EQ(failures, 5);  // resampler, core, bank, step cache, scratch table
  EXPECT_EQ(g_log, std::vector<std::string>{"Can't allocate memory for resample context."});
}

// At equal rates a constant passes through unchanged, so each frame shows the layout.
struct LayoutCase {
  int in_channels;
  int out_channels;
  std::vector<int16_t> in_frame;
  std::vector<int16_t> out_frame;
};

// The centre is each side halved toward zero and then added: {3, 3} gives 1 + 1 = 2, not 3, and
// {1001, -2001} gives 500 - 1000 = -500.
const LayoutCase kLayouts[] = {
    {1, 1, {1234}, {1234}},
    {2, 1, {1234, -77}, {1234}},
    {2, 1, {0, 20000}, {0}},  // right only: silence
    {1, 2, {-321}, {-321, -321}},
    {2, 2, {5, -9}, {5, -9}},
    {2, 6, {3, 3}, {3, 2, 3, 0, 0, 0}},
    {2, 6, {-3, -3}, {-3, -2, -3, 0, 0, 0}},
    {2, 6, {1001, -2001}, {1001, -500, -2001, 0, 0, 0}},
    // Counts the table does not name: left, centre, right, then silence; mono is both sides.
    {2, 3, {3, 5}, {3, 3, 5}},
    {2, 4, {3, 5}, {3, 3, 5, 0}},
    {2, 5, {3, 5}, {3, 3, 5, 0, 0}},
    {2, 7, {3, 5}, {3, 3, 5, 0, 0, 0, 0}},
    {2, 8, {3, 5}, {3, 3, 5, 0, 0, 0, 0, 0}},
    {1, 3, {3}, {3, 2, 3}},
    {1, 6, {-3}, {-3, -2, -3, 0, 0, 0}},
    {1, 8, {7}, {7, 6, 7, 0, 0, 0, 0, 0}},
};

TEST(ChannelResamplerRun, LayoutTable) {
  for (const LayoutCase& c : kLayouts) {
    ResamplerPtr r(channel_resampler_init(c.out_channels, c.in_channels, 32000, 32000));
    ASSERT_TRUE(r);
    std::vector<int16_t> input;
    for (int i = 0; i < 400; ++i) input.insert(input.end(), c.in_frame.begin(), c.in_frame.end());
    int produced = 0;
    const std::vector<int16_t> out = run_block(r.get(), input, &produced);
    // With 16 taps the windows start at -7 and the last one that fits starts at 384, which makes
    // 392 outputs from 400 frames.
    ASSERT_EQ(produced, 400 - 8);
    for (int f = 0; f < produced; ++f) {
      const std::vector<int16_t> frame(out.begin() + f * c.out_channels, out.begin() + (f + 1) * c.out_channels);
      ASSERT_EQ(frame, c.out_frame) << c.in_channels << " -> " << c.out_channels << " frame " << f;
    }
  }
}

TEST(ChannelResamplerRun, ShortBlocksGoIntoTheCarry) {
  ResamplerPtr r(channel_resampler_init(1, 1, 32000, 44100));
  // The first block yields the 8 outputs whose windows start before its first sample.
  EXPECT_EQ(run_block(r.get(), {1, 2, 3, 4, 5}).size(), 8u);
  EXPECT_EQ(r->carry_len, 5);
  // Eight samples are still fewer than the 23 taps of one window, so nothing comes out and the
  // carry grows.
  EXPECT_EQ(run_block(r.get(), {6, 7, 8}).size(), 0u);
  EXPECT_EQ(r->carry_len, 8);
  EXPECT_EQ(std::vector<int16_t>(r->carry[0], r->carry[0] + 8), (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // The carry and this block make 48 samples, so a window may start no later than sample 25.
  // Starts begin near 0.025 and advance by 44100 / 32000 = 1.378; the 19th lies at 24.83 and the
  // 20th would be at 26.21.
  EXPECT_EQ(run_block(r.get(), std::vector<int16_t>(40, 9)).size(), 19u);
}

TEST(ChannelResamplerRun, EmptyFirstBlockYieldsNothing) {
  ResamplerPtr r(channel_resampler_init(2, 2, 32000, 44100));
  int16_t out[64];
  EXPECT_EQ(channel_resampler_run(r.get(), out, nullptr, 0), 0);
  EXPECT_EQ(channel_resampler_run(r.get(), out, out, -5), 0);
  EXPECT_EQ(channel_resampler_run(nullptr, out, out, 5), 0);
  // Still the initial position for 23 taps: the empty calls must not use up the special start that
  // the first real block gets.
  EXPECT_EQ(r->core->position, -11 * 1024);
}

// A block of no new frames drains the carry; it needs no input buffer, with either channel count.
TEST(ChannelResamplerRun, ZeroFramesWithoutInputDrainTheCarry) {
  for (int channels : {1, 2}) {
    ResamplerPtr r(channel_resampler_init(channels, channels, 48000, 48000));
    run_block(r.get(), std::vector<int16_t>(static_cast<size_t>(40 * channels), 100));
    const int carried = r->carry_len;
    ASSERT_GT(carried, 0) << channels;
    // 16 frames is what run_block's formula gives for a block of zero frames.
    std::vector<int16_t> out(static_cast<size_t>(16 * channels), 0x5A5A);
    EXPECT_GE(channel_resampler_run(r.get(), out.data(), nullptr, 0), 0) << channels;
    EXPECT_LE(r->carry_len, carried) << channels;
  }
}

// 32000 Hz in and out, blocks of 3200 frames, +96 over 16000 outputs: the cap of 3216 frames
// holds six blocks in a row, the distance runs out inside the fifth, the sixth drains the carry.
TEST(ChannelResamplerRun, CompensationIsCappedPerBlock) {
  ResamplerPtr r(channel_resampler_init(1, 1, 32000, 32000));
  const std::vector<int16_t> signal = music_like(3200 * 12, 7);
  auto block = [&](int k) { return std::vector<int16_t>(signal.begin() + 3200 * k, signal.begin() + 3200 * (k + 1)); };
  EXPECT_EQ(run_block(r.get(), block(0)).size(), 3192u);
  EXPECT_EQ(run_block(r.get(), block(1)).size(), 3200u);
  polyphase_compensate(r->core, 96, 16000);
  int total = 0;
  // At +96 per 16000 outputs, 3200 inputs would give about 3219 frames, so the cap of 3216 holds
  // back roughly three per block in the carry. Four blocks make 12864 outputs and five make 16080,
  // so the distance reaches zero at k = 6.
  for (int k = 2; k < 8; ++k) {
    const int produced = static_cast<int>(run_block(r.get(), block(k)).size());
    EXPECT_EQ(produced, 3216) << "block " << k;
    total += produced;
    EXPECT_EQ(r->core->compensation_distance == 0, k >= 6) << "block " << k;
  }
  EXPECT_EQ(total, 6 * 3200 + 96);
  EXPECT_EQ(run_block(r.get(), block(8)).size(), 3200u);
  EXPECT_EQ(r->core->step, r->core->ideal_step);
}

TEST(ChannelResamplerRun, FailedBlockAllocationDropsOnlyThatBlock) {
  const ResampleIsa best = resample_isa();
  for (ResampleIsa isa : {ResampleIsa::Reference, best}) {
    resample_set_isa(isa);
    ResamplerPtr r(channel_resampler_init(2, 2, 32000, 44100));
    const std::vector<int16_t> input = random_samples(2 * 1000, 8);
    run_block(r.get(), input);
    const int carry = r->carry_len;
    // A shallow copy for comparing position and fraction; its pointers still belong to r->core, so
    // it must not be closed.
    const PolyphaseResampler state = *r->core;
    // Each of the block's allocations: both work arrays, and the results' block unless the
    // kernels store the frames themselves.
    const int allocations = polyphase_pair_writes_frames(r->core) ? 2 : 3;
    for (int k = 0; k < allocations; ++k) {
      resample_fail_allocation_after(k);
      // The failed block's input is lost, but carry and position stay put, so the stream goes on
      // as if that block had never been passed.
      EXPECT_EQ(run_block(r.get(), input).size(), 0u) << resample_isa_name(isa) << " allocation " << k;
      resample_fail_allocation_after(-1);
      EXPECT_EQ(r->carry_len, carry);
      EXPECT_EQ(r->core->position, state.position);
      EXPECT_EQ(r->core->fraction, state.fraction);
    }
    EXPECT_GT(run_block(r.get(), input).size(), 700u);
  }
  // Reached on each run because the checks above are non-fatal; an ASSERT in the loop could return
  // early and leave the reference kernels selected for later tests.
  resample_set_isa(best);
}

// Beyond the first block's mirror and the cap, the output does not depend on the block sizes.
TEST(ChannelResamplerRun, OutputDoesNotDependOnBlockSplit) {
  const int kConfigs[][4] = {
      // out_channels, in_channels, out_rate, in_rate
      {2, 2, 32000, 44100}, {2, 2, 44100, 48000}, {1, 2, 32000, 44100}, {1, 1, 48000, 32000},
      {6, 2, 22050, 44100}, {2, 1, 16000, 48000}, {1, 1, 48000, 48000},
  };
  for (const auto& c : kConfigs) {
    const int frames = 30000;
    const std::vector<int16_t> input = random_samples(static_cast<size_t>(frames) * c[1], 9);
    ResamplerPtr whole(channel_resampler_init(c[0], c[1], c[2], c[3]));
    const std::vector<int16_t> expected = run_block(whole.get(), input);

    ResamplerPtr split(channel_resampler_init(c[0], c[1], c[2], c[3]));
    TestRandom rng(static_cast<uint64_t>(c[2]) * 3 + c[0]);
    std::vector<int16_t> got;
    // The first block is fixed at 64 frames, longer than the widest window here (48 taps for 48000
    // to 16000), so its mirrored start sees the same samples as the whole run. Later sizes are
    // random and may be zero, which also covers empty blocks in mid-stream.
    for (int at = 0, size = 64; at < frames; at += size, size = rng.range(0, 2500)) {
      // Clamped inside the body, so the loop's at += size lands exactly on frames at the end.
      size = std::min(size, frames - at);
      const std::vector<int16_t> part(input.begin() + at * c[1], input.begin() + (at + size) * c[1]);
      const std::vector<int16_t> out = run_block(split.get(), part);
      got.insert(got.end(), out.begin(), out.end());
    }
    EXPECT_EQ(got, expected) << c[1] << "ch " << c[3] << " -> " << c[0] << "ch " << c[2];
    // Equal output could still hide a different amount of input kept back, so the carry is
    // compared too.
    EXPECT_EQ(split->carry_len, whole->carry_len);
  }
}

}  // namespace
