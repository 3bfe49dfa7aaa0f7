#pragma once
// One interface over this resampler and its peers: interleaved 16-bit frames in and out.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct Conversion {
  const char* name;
  int in_rate, in_channels, out_rate, out_channels;
};

extern const Conversion kConversions[4];

class Engine {
 public:
  virtual ~Engine() = default;
  // Returns the frames written; out has room for out_room frames.
  virtual int process(const int16_t* in, int frames, int16_t* out, int out_room) = 0;
};

enum class EngineKind { MivoReference, MivoSse2, MivoAvx2, MivoAvx512, Speex1, SrcSincFastest, SoxrQuick };

const char* engine_name(EngineKind kind);
bool engine_available(EngineKind kind);
// Peers have no channel layout of their own: for stereo to mono they get the left channel,
// as this resampler uses it, and the extraction is part of their time.
std::unique_ptr<Engine> make_engine(EngineKind kind, const Conversion& c);

// 64-byte aligned buffers, the output kept off the input's 4 KiB alias (see engines.cpp).
struct BenchBuffers {
  BenchBuffers(size_t in_samples, size_t out_samples);
  ~BenchBuffers();
  BenchBuffers(const BenchBuffers&) = delete;
  BenchBuffers& operator=(const BenchBuffers&) = delete;
  int16_t* in;
  int16_t* out;

 private:
  void* m_arena;
};
