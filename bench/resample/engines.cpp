/*
 * Puts this project's resampler and three peer libraries behind one Engine interface, so that the
 * benchmark can time them on identical blocks. make_engine picks the adapter. Its constructor
 * creates the library's state or throws, process converts one block and returns the output frames
 * per channel, and the destructor frees the state. That state lives across process calls, so an
 * engine serves one stream whose blocks arrive in order.
 */
#include "engines.h"

#include "channel_resampler.h"
#include "resample_kernels.h"

#include <samplerate.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Fields run name, input rate and channels, output rate and channels. The order matters: the ratio
// table pairs entry i with kTaps[i]. Each input rate divides evenly into 40 ms blocks, such as
// 44100 / 25 = 1764 frames.
const Conversion kConversions[4] = {
    {"44100->32000 stereo", 44100, 2, 32000, 2},
    {"48000->44100 stereo", 48000, 2, 44100, 2},
    {"44100 stereo->32000 mono", 44100, 2, 32000, 1},
    {"32000->48000 mono", 32000, 1, 48000, 1},
};

BenchBuffers::BenchBuffers(size_t in_samples, size_t out_samples) {
  // Both 64-byte aligned; the output starts 2048 + 64 bytes past a 4 KiB boundary after the
  // input's page, so their distance is never a small multiple-of-4096 offset.
  auto round_up = [](size_t v, size_t to) { return (v + to - 1) / to * to; };
  // One second of 44100 Hz stereo is 88200 samples or 176400 bytes, rounded up to 180224. The
  // output then starts at 182336, which is a multiple of 64 and lies 2112 bytes into its page.
  const size_t in_bytes = round_up(in_samples * 2, 4096);
  const size_t out_offset = in_bytes + 2048 + 64;
  // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding of the
  // total.
  const size_t total = round_up(out_offset + out_samples * 2 + 64, 4096);
  m_arena = std::aligned_alloc(4096, total);
  if (!m_arena) throw std::bad_alloc();
  // Writing the whole arena touches its pages here, so their first-use cost stays out of the timed
  // loop.
  std::memset(m_arena, 0, total);
  in = static_cast<int16_t*>(m_arena);
  out = reinterpret_cast<int16_t*>(static_cast<char*>(m_arena) + out_offset);
}

BenchBuffers::~BenchBuffers() { std::free(m_arena); }

namespace {

class MivoEngine : public Engine {
 public:
  MivoEngine(ResampleIsa isa, const Conversion& c) : m_isa(isa) {
    // Output comes before input in both pairs, the reverse of the rate order in the speex and soxr
    // calls.
    m_r = channel_resampler_init(c.out_channels, c.in_channels, c.out_rate, c.in_rate);
    if (!m_r) throw std::runtime_error("channel_resampler_init");
  }
  ~MivoEngine() override { channel_resampler_close(m_r); }
  int process(const int16_t* in, int frames, int16_t* out, int) override {
    // The call names no resampler, so the choice is not tied to m_r. Setting it before every block
    // keeps this engine on its variant even if another engine ran in between.
    resample_set_isa(m_isa);
    // The room argument is not passed on, so the caller's buffer must hold whatever the block
    // yields.
    return channel_resampler_run(m_r, out, in, frames);
  }

 private:
  ResampleIsa m_isa;
  ChannelResampler* m_r;
};

// Left channel of interleaved stereo, for peers converting stereo to mono.
class LeftChannel {
 public:
  // With equal channel counts the input itself is returned uncopied. Otherwise sample 0 of each
  // frame is kept, so stereo gives in[0], in[2], in[4]. The copy is overwritten by the next call,
  // and its cost counts in the peer's time.
  const int16_t* take(const int16_t* in, int frames, int in_channels, int out_channels) {
    if (in_channels == out_channels) return in;
    m_left.resize(frames);
    for (int i = 0; i < frames; ++i) m_left[i] = in[i * in_channels];
    return m_left.data();
  }

 private:
  std::vector<int16_t> m_left;
};

class SpeexEngine : public Engine {
 public:
  SpeexEngine(int quality, const Conversion& c) : m_c(c) {
    int err = 0;
    m_st = speex_resampler_init(c.out_channels, c.in_rate, c.out_rate, quality, &err);
    if (!m_st) throw std::runtime_error("speex_resampler_init");
  }
  ~SpeexEngine() override { speex_resampler_destroy(m_st); }
  int process(const int16_t* in, int frames, int16_t* out, int out_room) override {
    const int16_t* src = m_left.take(in, frames, m_c.in_channels, m_c.out_channels);
    // Both lengths are frames per channel; out_len goes in as the room and comes back as the
    // frames written.
    spx_uint32_t in_len = frames, out_len = out_room;
    speex_resampler_process_interleaved_int(m_st, src, &in_len, out, &out_len);
    return static_cast<int>(out_len);
  }

 private:
  Conversion m_c;
  SpeexResamplerState* m_st;
  LeftChannel m_left;
};

class SrcEngine : public Engine {
 public:
  explicit SrcEngine(const Conversion& c) : m_c(c) {
    int err = 0;
    m_st = src_new(SRC_SINC_FASTEST, c.out_channels, &err);
    if (!m_st) throw std::runtime_error("src_new");
  }
  ~SrcEngine() override { src_delete(m_st); }
  int process(const int16_t* in, int frames, int16_t* out, int out_room) override {
    const int16_t* src = m_left.take(in, frames, m_c.in_channels, m_c.out_channels);
    const int ch = m_c.out_channels;
    m_fin.resize(static_cast<size_t>(frames) * ch);
    m_fout.resize(static_cast<size_t>(out_room) * ch);
    // This library works on floats, so the conversions from and to 16 bits are part of its
    // measured time.
    src_short_to_float_array(src, m_fin.data(), frames * ch);
    SRC_DATA d{};
    d.data_in = m_fin.data();
    d.data_out = m_fout.data();
    d.input_frames = frames;
    d.output_frames = out_room;
    // The ratio is output over input: 32000 / 44100 is about 0.726. The zeroed end_of_input tells
    // the library that more blocks follow.
    d.src_ratio = static_cast<double>(m_c.out_rate) / m_c.in_rate;
    src_process(m_st, &d);
    // Frames times channels gives samples: 1280 stereo frames are 2560 values to convert.
    src_float_to_short_array(m_fout.data(), out, static_cast<int>(d.output_frames_gen) * ch);
    return static_cast<int>(d.output_frames_gen);
  }

 private:
  Conversion m_c;
  SRC_STATE* m_st;
  LeftChannel m_left;
  std::vector<float> m_fin, m_fout;
};

class SoxrEngine : public Engine {
 public:
  explicit SoxrEngine(const Conversion& c) : m_c(c) {
    soxr_error_t err = nullptr;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t q = soxr_quality_spec(SOXR_QQ, 0);
    // One thread, so that soxr's rate is a single-core figure like the others.
    const soxr_runtime_spec_t rt = soxr_runtime_spec(1);
    m_st = soxr_create(c.in_rate, c.out_rate, c.out_channels, &err, &io, &q, &rt);
    if (!m_st || err) throw std::runtime_error("soxr_create");
  }
  ~SoxrEngine() override { soxr_delete(m_st); }
  int process(const int16_t* in, int frames, int16_t* out, int out_room) override {
    const int16_t* src = m_left.take(in, frames, m_c.in_channels, m_c.out_channels);
    size_t done_in = 0, done_out = 0;
    soxr_process(m_st, src, frames, &done_in, out, out_room, &done_out);
    return static_cast<int>(done_out);
  }

 private:
  Conversion m_c;
  soxr_t m_st;
  LeftChannel m_left;
};

}  // namespace

// Results are stored and looked up under the conversion's name plus this one, so two kinds sharing
// a name would overwrite each other's rate.
const char* engine_name(EngineKind kind) {
  switch (kind) {
    case EngineKind::MivoReference:
      return "mivo reference";
    case EngineKind::MivoSse2:
      return "mivo sse2";
    case EngineKind::MivoAvx2:
      return "mivo avx2";
    case EngineKind::MivoAvx512:
      return "mivo avx512";
    case EngineKind::Speex1:
      return "speexdsp q1";
    case EngineKind::SrcSincFastest:
      return "libsamplerate sinc_fastest";
    case EngineKind::SoxrQuick:
      return "soxr quick";
  }
  return "?";
}

// Only the SIMD variants depend on the processor. make_engine does not repeat this test, so ask
// here first.
bool engine_available(EngineKind kind) {
  if (kind == EngineKind::MivoSse2) return resample_isa_supported(ResampleIsa::Sse2);
  if (kind == EngineKind::MivoAvx2) return resample_isa_supported(ResampleIsa::Avx2);
  if (kind == EngineKind::MivoAvx512) return resample_isa_supported(ResampleIsa::Avx512);
  return true;
}

std::unique_ptr<Engine> make_engine(EngineKind kind, const Conversion& c) {
  switch (kind) {
    case EngineKind::MivoReference:
      return std::make_unique<MivoEngine>(ResampleIsa::Reference, c);
    case EngineKind::MivoSse2:
      return std::make_unique<MivoEngine>(ResampleIsa::Sse2, c);
    case EngineKind::MivoAvx2:
      return std::make_unique<MivoEngine>(ResampleIsa::Avx2, c);
    case EngineKind::MivoAvx512:
      return std::make_unique<MivoEngine>(ResampleIsa::Avx512, c);
    case EngineKind::Speex1:
      return std::make_unique<SpeexEngine>(1, c);
    case EngineKind::SrcSincFastest:
      return std::make_unique<SrcEngine>(c);
    case EngineKind::SoxrQuick:
      return std::make_unique<SoxrEngine>(c);
  }
  return nullptr;
}
