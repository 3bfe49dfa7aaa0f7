/*
 * Builds the table of filter measurements: synthetic audio and video streams, the set-up a filter
 * needs, and a kernel function that does the filter's work by direct calls for comparison. The
 * working kernels first lay the payload out in aligned rings as deep as the source's buffer pool,
 * then start the clock and walk the stream's sample count, reusing the ring slots. Where frames
 * are dropped or repeated, a FramePacer decides the copies, and the same pacing yields the
 * expected allocator trips per input.
 */
#include "cost_cases.h"

#include <cmath>
#include <cstring>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

#include "channel_resampler.h"
#include "frame_pacer.h"
#include "media_types.h"
#include "output_picture.h"
#include "planar.h"

namespace mivo_test {

namespace {

// Reference times count 100 ns units, so 400000 is 40 ms and 333333 is a 30 fps frame rounded
// down.
constexpr REFERENCE_TIME k40ms = 400000;
constexpr REFERENCE_TIME k30fps = 333333;

// Buffers for the direct calls: 64-byte aligned, each ring member 1088 bytes further modulo
// 4096 than the one before, so no source and destination are 4 KiB-aliased.
class Ring {
 public:
  // The stride is the size rounded up to whole 4 KiB pages plus 1088: for 7056 bytes, 8192 + 1088
  // = 9280. As 1088 is 17 * 64, every member stays 64-byte aligned, provided skew is itself a
  // multiple of 64. The extra 64 bytes of storage leave room to align the base.
  Ring(size_t count, size_t bytes, size_t skew) : m_stride(((bytes + 4095) & ~size_t(4095)) + 1088) {
    m_storage.resize(m_stride * count + skew + 64);
    const auto base = reinterpret_cast<uintptr_t>(m_storage.data());
    m_first = reinterpret_cast<uint8_t*>(((base + 63) & ~uintptr_t(63)) + skew);
    m_count = count;
  }
  // The index wraps, so callers pass a running sample number; a slot is overwritten once m_count
  // later ones have been used.
  uint8_t* operator[](size_t k) { return m_first + (k % m_count) * m_stride; }

 private:
  std::vector<uint8_t> m_storage;
  size_t m_stride;
  size_t m_count = 1;
  uint8_t* m_first = nullptr;
};

// One 40 ms block of 16-bit PCM: at 44.1 kHz stereo 44100 / 25 = 1764 frames, or 7056 bytes. Each
// channel gets its own pitch, and the peak of 12000 stays within int16_t.
std::vector<uint8_t> Tone(int rate, int channels) {
  const size_t frames = static_cast<size_t>(rate / 25);
  std::vector<uint8_t> bytes(frames * channels * 2);
  auto* v = reinterpret_cast<int16_t*>(bytes.data());
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c)
      v[i * channels + c] = static_cast<int16_t>(12000 * std::sin(i * (0.05 + 0.02 * c)));
  }
  return bytes;
}

// Two bytes per pixel, as YUY2 needs: 640×480 gives 614400 bytes. The pattern is the same on every
// run, so the graph and the kernel work on identical data.
std::vector<uint8_t> Picture(int w, int h) {
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 2);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7 + i / 1280);
  return frame;
}

ChainStream Audio(int rate, int channels, long count) {
  ChainStream s;
  s.type = PcmType(rate, channels);
  s.payload = Tone(rate, channels);
  s.count = count;
  s.duration = k40ms;
  return s;
}

ChainStream Video(int w, int h, long count) {
  ChainStream s;
  s.type = VideoType(MEDIASUBTYPE_YUY2, w, h, k30fps);
  s.payload = Picture(w, h);
  s.count = count;
  s.duration = k30fps;
  return s;
}

// The cast holds only for streams made by Video, and the reference points into s.type's format
// block, so it must not outlive s.
const BITMAPINFOHEADER& Header(const ChainStream& s) {
  return reinterpret_cast<const VIDEOINFOHEADER*>(s.type.Format())->bmiHeader;
}

const WAVEFORMATEX& Wave(const ChainStream& s) { return *reinterpret_cast<const WAVEFORMATEX*>(s.type.Format()); }

// What the pacer grants each frame of the stream at the given output rate.
std::vector<int> Copies(const ChainStream& s, double rate) {
  // The pacer carries state from frame to frame, so the frames must be asked for in order,
  // starting from a fresh Reset. The result has one entry per input frame, and 0 means dropped.
  mivo::FramePacer pacer;
  pacer.Reset(0.0, mivo::kMaxCopies, rate);
  std::vector<int> copies;
  for (long k = 0; k < s.count; ++k) copies.push_back(pacer.CopiesFor(mivo::SecondsFromReferenceTime(k * s.duration)));
  return copies;
}

double NoKernel(const ChainStream&) { return 0.0; }

// The buffer filter's own work: one copy per sample into a pool as deep as upstream's.
double CopyKernel(const ChainStream& s) {
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), out(static_cast<size_t>(s.sourceBuffers), bytes, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  const double t0 = Now();
  for (long k = 0; k < s.count; ++k) memcpy(out[k], in[k], bytes);
  return Now() - t0;
}

// The frame eater's: the pacer's decision, then one copy of the frame per output copy.
double PacedCopyKernel(const ChainStream& s) {
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), out(static_cast<size_t>(s.sourceBuffers), bytes, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  mivo::FramePacer pacer;
  // Counts outputs rather than inputs, so a dropped frame uses no output slot and a repeated one
  // uses several.
  long written = 0;
  const double t0 = Now();
  pacer.Reset(0.0, mivo::kMaxCopies, 29.97);
  for (long k = 0; k < s.count; ++k) {
    const int copies = pacer.CopiesFor(mivo::SecondsFromReferenceTime(k * s.duration));
    for (int c = 0; c < copies; ++c) memcpy(out[written++], in[k], bytes);
  }
  return Now() - t0;
}

// The video buffer filter's: conversion and scaling once per kept frame, the median and the
// chroma copy per output copy.
double PictureKernel(const ChainStream& s) {
  const BITMAPINFOHEADER& h = Header(s);
  mivo::InputPicture picture;
  mivo::ReadInputPicture(h.biWidth, h.biHeight, h.biCompression, &picture);
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), convert(1, mivo::ConvertBufferBytes(picture), 192);
  Ring frame(1, mivo::kOutputFrameBytes, 384), out(static_cast<size_t>(s.sourceBuffers), mivo::kOutputFrameBytes, 576);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  // Pacing is worked out before the clock starts, so only picture work is timed here, whereas
  // PacedCopyKernel includes the pacer's decisions.
  const std::vector<int> copies = Copies(s, 15.0);
  long written = 0;
  const double t0 = Now();
  for (long k = 0; k < s.count; ++k) {
    if (copies[k] <= 0) continue;
    mivo::PrepareOutputPicture(in[k], bytes, picture, convert[0], frame[0]);
    for (int c = 0; c < copies[k]; ++c) mivo::FilterOutputPicture(frame[0], out[written++]);
  }
  return Now() - t0;
}

// The output format is a template argument because CostCase holds plain function pointers with no
// room for it. A row must give ResampleTo and ResampleKernel the same pair, or the two times
// describe different conversions.
template <int kRate, int kChannels>
double ResampleKernel(const ChainStream& s) {
  const WAVEFORMATEX& w = Wave(s);
  const int frames = static_cast<int>(s.payload.size() / (w.nChannels * 2));
  // Two output slots are enough because nothing reads the results back. A 40 ms block at 44.1 kHz
  // stereo comes to about 7056 bytes, well inside 192000.
  Ring in(static_cast<size_t>(s.sourceBuffers), s.payload.size(), 0), out(2, 192000, 512);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), s.payload.size());
  // The bank is built as the filter builds it, on the stream's first block.
  const double t0 = Now();
  // Output channels and rate each come before their input counterparts in this call.
  ChannelResampler* r = channel_resampler_init(kChannels, w.nChannels, kRate, static_cast<int>(w.nSamplesPerSec));
  for (long k = 0; k < s.count; ++k) {
    channel_resampler_run(r, reinterpret_cast<int16_t*>(out[k]), reinterpret_cast<const int16_t*>(in[k]), frames);
  }
  channel_resampler_close(r);
  return Now() - t0;
}

template <int kRate, int kChannels>
void ResampleTo(IBaseFilter* filter) {
  ComPtr<IAudioResample> control;
  if (FAILED(filter->QueryInterface(IID_IAudioResample, control.ReleaseAndGetVoidAddress()))) return;
  control->SetOutputFormat(kRate, kChannels, 16);
  control->SetCompensate(TRUE);
}

// The offset is in 100 ns units, so 10000000 is one second.
void OneSecondLater(IBaseFilter* filter) {
  ComPtr<ITimeOffsetFilter> control;
  if (SUCCEEDED(filter->QueryInterface(IID_ITimeOffsetFilter, control.ReleaseAndGetVoidAddress())))
    control->SetTimeOffset(10000000);
}

// Average number of frames sent on per input frame, about 0.5 for 30 fps paced to 15. The stream
// must hold at least one sample, since its count is the divisor.
double OutputsPerInput(const ChainStream& s, double rate) {
  long outputs = 0;
  for (int n : Copies(s, rate)) outputs += n;
  return static_cast<double>(outputs) / static_cast<double>(s.count);
}

}  // namespace

std::vector<CostCase> CostCases() {
  // Each row that uses these streams takes its own copy of the payload. Rows with a null set-up
  // function run the filter as created, so the rates written into the kernels and OutputsPerInput
  // (15 and 29.97) have to match the filters' own defaults; change them in both places together.
  const ChainStream vga = Video(640, 480, 300), hd = Video(1920, 1080, 150);
  return {
      {"Mivo TimeOffset", "40 ms blocks, 44.1 kHz stereo, +1 s", Audio(44100, 2, 2000), CLSID_MivoTimeOffset,
       OneSecondLater, NoKernel, 0.0},
      {"Mivo BufferFilter", "40 ms blocks, 44.1 kHz stereo", Audio(44100, 2, 2000), CLSID_MivoBufferFilter, nullptr,
       CopyKernel, 1.0},
      {"Mivo BufferFilter", "640×480 YUY2 frames", vga, CLSID_MivoBufferFilter, nullptr, CopyKernel, 1.0},
      {"Mivo AudioResample", "44.1 kHz stereo → 32 kHz mono", Audio(44100, 2, 1000), CLSID_MivoAudioResample,
       ResampleTo<32000, 1>, ResampleKernel<32000, 1>, 1.0},
      {"Mivo AudioResample", "48 kHz stereo → 44.1 kHz stereo", Audio(48000, 2, 1000), CLSID_MivoAudioResample,
       ResampleTo<44100, 2>, ResampleKernel<44100, 2>, 1.0},
      {"Mivo VideoBufferFilter", "640×480 YUY2, 30 fps", vga, CLSID_MivoVideoBufferFilter, nullptr, PictureKernel,
       OutputsPerInput(vga, 15.0)},
      {"Mivo VideoBufferFilter", "1920×1080 YUY2, 30 fps", hd, CLSID_MivoVideoBufferFilter, nullptr, PictureKernel,
       OutputsPerInput(hd, 15.0)},
      {"Mivo VideoFrameEater", "640×480 YUY2, 30 → 29.97 fps", vga, CLSID_MivoVideoFrameEater, nullptr, PacedCopyKernel,
       OutputsPerInput(vga, 29.97)},
  };
}

}  // namespace mivo_test
