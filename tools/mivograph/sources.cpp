/*
 * Produces the host's audio and video samples: tones, WAV data, drawn test frames and raw video
 * frames, each with start and stop times in 100-ns units. Two base classes own the position, the
 * end of stream and the stamps, and call a virtual Fill for the content. The file-backed
 * generators read in sequence and ignore the position Fill is given, so Rewind must move the file
 * and the counter together. A WAV file goes through ReadWavInfo first, which supplies the format
 * and frame count and leaves the file at the first PCM byte.
 */
#include "sources.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace mivograph {

namespace {

const uint64_t kUnits = 10000000;

// Blocks of PCM frames on the exact time line; the content comes from the derived class.
class AudioBlocks : public SampleGenerator {
 public:
  // A block of 0 becomes 1, because Next divides by the block size to number its boundaries.
  AudioBlocks(const PcmFormat& format, uint64_t frames, uint32_t block, const Rational& clock,
              const StampJitter& jitter)
      : m_format(format),
        m_frames(frames),
        m_block(block ? block : 1),
        m_clock(clock),
        m_jitter(jitter),
        m_type(MakePcmType(format.rate, format.channels, format.bits)) {}
  const CMediaType& Type() const override { return m_type; }
  long MaxSampleBytes() const override { return static_cast<long>(m_block) * m_format.BlockAlign(); }
  // The rounded-down length of a full block from time 0. A block later in the stream can be one
  // unit longer, and the last one can be shorter.
  REFERENCE_TIME SampleDuration() const override { return BlockTime(m_block, m_format.rate, m_clock); }
  void Rewind() override {
    m_next = 0;
    RewindContent();
  }
  HRESULT Next(BYTE* buffer, long size, long* length, REFERENCE_TIME* start, REFERENCE_TIME* stop,
               std::string* error) override {
    // S_FALSE marks the end of the stream, and none of the outputs are touched.
    if (m_next >= m_frames) return S_FALSE;
    // The last block carries what is left: 2500 frames in blocks of 1024 come out as 1024, 1024
    // and 452.
    uint64_t count = m_frames - m_next < m_block ? m_frames - m_next : m_block;
    long bytes = static_cast<long>(count) * m_format.BlockAlign();
    if (bytes > size) {
      *error = "the sample buffer is smaller than one block";
      return E_FAIL;
    }
    HRESULT hr = Fill(buffer, m_next, count, error);
    if (FAILED(hr)) return hr;
    // Block b starts at boundary b and stops at boundary b + 1, where the next one starts.
    const uint64_t b = m_next / m_block;
    *start = Time(m_next) + m_jitter.At(b);
    *stop = Time(m_next + count) + m_jitter.At(b + 1);
    *length = bytes;
    // Counted in frames, not blocks. It stays a multiple of m_block until the short last block,
    // which is what makes the division that yields b exact.
    m_next += count;
    return S_OK;
  }
  // ⌊10^7 × frames × clock / rate⌋, with clock = num / den.
  REFERENCE_TIME Time(uint64_t frames) const {
    // Working from the total frame count keeps rounding from adding up. At 44100 Hz with clock
    // 1/1, frame 1024 falls at 232199 and frame 2048 at 464399, so the second block lasts 232200
    // units where the first lasted 232199.
    uint64_t t = 0;
    MulDivFloor(kUnits * m_clock.num, frames, static_cast<uint64_t>(m_format.rate) * m_clock.den, &t);
    return static_cast<REFERENCE_TIME>(t);
  }

 protected:
  virtual void RewindContent() {}
  // Writes count frames starting at frame first. Next has already checked that they fit the
  // buffer, and a failure here ends Next before it sets the times or moves on.
  virtual HRESULT Fill(BYTE* buffer, uint64_t first, uint64_t count, std::string* error) = 0;
  PcmFormat m_format;

 private:
  uint64_t m_frames;
  uint32_t m_block;
  Rational m_clock;
  StampJitter m_jitter;
  CMediaType m_type;
  uint64_t m_next = 0;
};

class ToneGenerator : public AudioBlocks {
 public:
  explicit ToneGenerator(const ToneSettings& tone)
      : AudioBlocks(tone.format, tone.frames, tone.block, tone.clock, tone.jitter), m_tone(tone) {}

 protected:
  // The value depends on the absolute frame number, so the wave runs on unbroken from block to
  // block and a rewind needs no reset. All channels get the same value, interleaved as 16-bit
  // samples.
  HRESULT Fill(BYTE* buffer, uint64_t first, uint64_t count, std::string*) override {
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (uint64_t i = 0; i < count; ++i) {
      int16_t v = ToneValue(m_tone, first + i);
      for (int c = 0; c < m_format.channels; ++c) *out++ = v;
    }
    return S_OK;
  }

 private:
  ToneSettings m_tone;
};

class WavGenerator : public AudioBlocks {
 public:
  WavGenerator(FILE* file, const WavInfo& info, uint32_t block, const Rational& clock, const StampJitter& jitter)
      : AudioBlocks(info.format, info.frames, block, clock, jitter), m_file(file), m_info(info) {}
  ~WavGenerator() override { fclose(m_file); }

 protected:
  // Back to the first PCM byte, to match the frame counter that Rewind has just set to 0.
  void RewindContent() override { fseek(m_file, m_info.dataOffset, SEEK_SET); }
  HRESULT Fill(BYTE* buffer, uint64_t, uint64_t count, std::string* error) override {
    size_t bytes = static_cast<size_t>(count) * m_format.BlockAlign();
    // The frame count was already cut to what the file held, so a short read here means that the
    // file shrank or could not be read.
    if (fread(buffer, 1, bytes, m_file) != bytes) {
      *error = "the WAV file ended before its data chunk did";
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  // Owned: the destructor closes it.
  FILE* m_file;
  WavInfo m_info;
};

class VideoFrames : public SampleGenerator {
 public:
  explicit VideoFrames(const VideoSettings& video)
      : m_video(video),
        m_bytes(VideoFrameBytes(video.format, video.width, video.height)),
        m_type(MakeVideoType(video.format, video.width, video.height, video.fps)) {
    // Checked with the settings; a time line that does not fit stays at the plain frame rate.
    if (!VideoTimeLine(video.fps, video.clock, &m_scale, &m_divisor)) VideoTimeLine(video.fps, Rational{1, 1}, &m_scale, &m_divisor);
  }
  const CMediaType& Type() const override { return m_type; }
  long MaxSampleBytes() const override { return static_cast<long>(m_bytes); }
  // Frame 0's length before jitter. With a rate that does not divide evenly, other frames can be
  // one unit longer.
  REFERENCE_TIME SampleDuration() const override { return Time(1); }
  void Rewind() override {
    m_next = 0;
    RewindContent();
  }
  HRESULT Next(BYTE* buffer, long size, long* length, REFERENCE_TIME* start, REFERENCE_TIME* stop,
               std::string* error) override {
    if (m_next >= m_video.count) return S_FALSE;
    if (static_cast<uint32_t>(size) < m_bytes) {
      *error = "the sample buffer is smaller than one frame";
      return E_FAIL;
    }
    HRESULT hr = Fill(buffer, m_next, error);
    if (FAILED(hr)) return hr;
    *start = Time(m_next) + m_video.jitter.At(m_next);
    *stop = Time(m_next + 1) + m_video.jitter.At(m_next + 1);
    *length = static_cast<long>(m_bytes);
    ++m_next;
    return S_OK;
  }
  // ⌊10^7 × k × D × clock / N⌋ for N/D frames per second.
  REFERENCE_TIME Time(uint64_t k) const {
    // At 30000/1001 frames per second and clock 1/1 the scale is 10010000000 and the divisor
    // 30000. Frames 1, 2 and 3 start at 333666, 667333 and 1001000, so the fraction lost on one
    // frame is not carried into the next.
    uint64_t t = 0;
    MulDivFloor(m_scale, k, m_divisor, &t);
    return static_cast<REFERENCE_TIME>(t);
  }

 protected:
  virtual void RewindContent() {}
  virtual HRESULT Fill(BYTE* buffer, uint64_t k, std::string* error) = 0;
  VideoSettings m_video;
  uint32_t m_bytes;

 private:
  CMediaType m_type;
  // The time line as one fraction, worked out once in the constructor so that Time needs a single
  // multiply and divide.
  uint64_t m_scale = 0, m_divisor = 1;
  uint64_t m_next = 0;
};

class TestVideoGenerator : public VideoFrames {
 public:
  using VideoFrames::VideoFrames;

 protected:
  // Each frame is drawn from its number alone, so there is nothing to rewind.
  HRESULT Fill(BYTE* buffer, uint64_t k, std::string*) override {
    DrawTestFrame(m_video, k, buffer);
    return S_OK;
  }
};

class RawVideoGenerator : public VideoFrames {
 public:
  RawVideoGenerator(FILE* file, const VideoSettings& video) : VideoFrames(video), m_file(file) {}
  ~RawVideoGenerator() override { fclose(m_file); }

 protected:
  // The raw file has no header: frame 0 is at byte 0 and the frames follow each other without
  // gaps.
  void RewindContent() override { fseek(m_file, 0, SEEK_SET); }
  HRESULT Fill(BYTE* buffer, uint64_t, std::string* error) override {
    if (fread(buffer, 1, m_bytes, m_file) != m_bytes) {
      *error = "the raw video file ended inside a frame";
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  FILE* m_file;
};

// Little-endian, read byte by byte so that alignment does not matter: 44 AC 00 00 gives 44100. The
// top byte is widened to unsigned before the shift, as a value of 128 or more would reach the sign
// bit of an int.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Eight bars in BT.601 limited range: white, yellow, cyan, green, magenta, red, blue, black.
const uint8_t kBarY[8] = {235, 210, 170, 145, 106, 81, 41, 16};
const uint8_t kBarU[8] = {128, 16, 166, 54, 202, 90, 240, 128};
const uint8_t kBarV[8] = {128, 146, 16, 34, 222, 240, 110, 128};

}  // namespace

bool ReadWavInfo(FILE* file, WavInfo* info, std::string* error) {
  uint8_t header[12];
  if (fread(header, 1, 12, file) != 12 || memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0) {
    *error = "not a WAVE file (no RIFF WAVE header)";
    return false;
  }
  bool haveFormat = false;
  // Walks the chunks until data is found. A fmt chunk must come before it, and chunks of other
  // kinds are skipped.
  for (;;) {
    uint8_t chunk[8];
    if (fread(chunk, 1, 8, file) != 8) {
      *error = haveFormat ? "not a WAVE file: no data chunk" : "not a WAVE file: no fmt chunk";
      return false;
    }
    uint32_t size = U32(chunk + 4);
    if (memcmp(chunk, "fmt ", 4) == 0) {
      // Zeroed, because a plain fmt chunk may fill just the first 16 bytes. The 40 bytes are
      // enough to reach the extensible subformat.
      uint8_t fmt[40] = {};
      if (size < 16 || fread(fmt, 1, size < 40 ? size : 40, file) != (size < 40 ? size : 40)) {
        *error = "not a WAVE file: short fmt chunk";
        return false;
      }
      if (size > 40) fseek(file, static_cast<long>(size - 40), SEEK_CUR);
      uint16_t tag = U16(fmt);
      // WAVE_FORMAT_EXTENSIBLE whose subformat is PCM counts as PCM.
      bool extensiblePcm = tag == 0xFFFE && size >= 40 && U16(fmt + 24) == 1;
      info->format.channels = U16(fmt + 2);
      info->format.rate = static_cast<int>(U32(fmt + 4));
      info->format.bits = U16(fmt + 14);
      // The block align in the file must equal channels × 2. Together with the channel check this
      // keeps BlockAlign above zero for the division that counts the frames.
      if ((tag != 1 && !extensiblePcm) || info->format.bits != 16 || info->format.channels < 1 ||
          info->format.rate < 1 || U16(fmt + 12) != info->format.BlockAlign()) {
        *error = "not a 16-bit PCM WAVE file (format tag " + std::to_string(tag) + ", " +
                 std::to_string(info->format.bits) + " bit)";
        return false;
      }
      haveFormat = true;
    } else if (memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "not a WAVE file: data before fmt";
        return false;
      }
      info->dataOffset = ftell(file);
      fseek(file, 0, SEEK_END);
      long end = ftell(file);
      uint64_t available = end > info->dataOffset ? static_cast<uint64_t>(end - info->dataOffset) : 0;
      // The smaller of the declared and the actual size counts, so a header that claims too much
      // is cut to the file's end. The division then drops a partial last frame: 1001 bytes of
      // 16-bit stereo make 250 frames.
      uint64_t bytes = size < available ? size : available;
      info->frames = bytes / static_cast<uint64_t>(info->format.BlockAlign());
      fseek(file, info->dataOffset, SEEK_SET);
      return true;
    } else {
      // RIFF chunks are padded to an even length, so a 5-byte chunk takes 6 bytes. A seek past the
      // end can succeed; the next header read then fails and reports the missing chunk.
      if (fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
        *error = "not a WAVE file: broken chunk";
        return false;
      }
    }
  }
}

int16_t ToneValue(const ToneSettings& tone, uint64_t n) {
  const double twoPi = 6.283185307179586;
  // The phase is reduced in whole periods of the rate first, so long tones keep their precision.
  double cycles = tone.freq * static_cast<double>(n % static_cast<uint64_t>(tone.format.rate)) / tone.format.rate;
  // Whole seconds add just the fractional part of their cycles. At 440.5 Hz, three seconds are
  // 1321.5 cycles, which leaves a phase of 0.5.
  double whole = tone.freq * static_cast<double>(n / static_cast<uint64_t>(tone.format.rate));
  cycles += whole - std::floor(whole);
  double v = std::lround(tone.amplitude * 32767.0 * std::sin(twoPi * cycles));
  // An amplitude above 1 can pass the 16-bit range; it is clipped here, since narrowing it
  // directly would wrap.
  if (v > 32767) v = 32767;
  if (v < -32768) v = -32768;
  return static_cast<int16_t>(v);
}

std::unique_ptr<SampleGenerator> MakeToneGenerator(const ToneSettings& tone) {
  return std::make_unique<ToneGenerator>(tone);
}

std::unique_ptr<SampleGenerator> MakeWavGenerator(FILE* file, const WavInfo& info, uint32_t block,
                                                  const Rational& clock, const StampJitter& jitter) {
  return std::make_unique<WavGenerator>(file, info, block, clock, jitter);
}

REFERENCE_TIME BlockTime(uint32_t frames, int rate, const Rational& clock) {
  uint64_t t = 0;
  MulDivFloor(kUnits * clock.num, frames, static_cast<uint64_t>(rate) * clock.den, &t);
  return static_cast<REFERENCE_TIME>(t);
}

bool VideoTimeLine(const Rational& fps, const Rational& clock, uint64_t* scale, uint64_t* divisor) {
  // Returns 1 when both inputs are 0, so the divisions by it stay defined.
  auto gcd = [](uint64_t a, uint64_t b) {
    while (b) {
      uint64_t t = a % b;
      a = b;
      b = t;
    }
    return a ? a : 1;
  };
  // 10^7 × fps.den × clock.num over fps.num × clock.den, each cross pair reduced first.
  uint64_t a = fps.den, b = clock.num, c = fps.num, d = clock.den;
  // Reducing before multiplying keeps the products small. For 30000/1001 frames per second and a
  // clock of 1000/1001, the 1001s cancel and 1000/30000 becomes 1/30, giving scale 10000000 and
  // divisor 30.
  uint64_t g = gcd(a, d);
  a /= g, d /= g;
  g = gcd(b, c);
  b /= g, c /= g;
  uint64_t ab = 0, cd = 0;
  // MulDivFloor with a divisor of 1 serves as a multiplication that reports overflow. On failure
  // *scale may already be written while *divisor is not, so a caller must not use the pair.
  if (!MulDivFloor(a, b, 1, &ab) || !MulDivFloor(c, d, 1, &cd) || !MulDivFloor(kUnits, ab, 1, scale) || cd == 0)
    return false;
  *divisor = cd;
  return true;
}

void DrawTestFrame(const VideoSettings& video, uint64_t k, uint8_t* frame) {
  const int w = video.width, h = video.height;
  // Bars scroll left by 4 pixels a frame; a grey square crosses the picture diagonally.
  const int shift = static_cast<int>((k * 4) % static_cast<uint64_t>(w));
  // A sixth of the height, rounded down to even and at least 2: 480 lines give 80. Even sizes and
  // positions keep the square's edges on chroma sample boundaries.
  const int box = h / 6 > 2 ? (h / 6) & ~1 : 2;
  // The remainder keeps the square inside the picture. At 640×480, x wraps at 560 and y at 400, so
  // frame 100 has it at (40, 0). A picture no larger than the square pins it to 0.
  const int boxX = static_cast<int>((k * 6) % static_cast<uint64_t>(w > box ? w - box : 1)) & ~1;
  const int boxY = static_cast<int>((k * 4) % static_cast<uint64_t>(h > box ? h - box : 1)) & ~1;
  // The remainder is below w, so the index stays within 0 to 7. With w = 640 and shift 4, x = 76
  // gives 80 × 8 / 640 = 1, the yellow bar.
  auto bar = [&](int x) { return ((x + shift) % w) * 8 / w; };
  auto inBox = [&](int x, int y) { return x >= boxX && x < boxX + box && y >= boxY && y < boxY + box; };
  if (video.format == VideoFormat::YV12) {
    uint8_t* yPlane = frame;
    // YV12 stores V before U, with no padding between rows or planes. At 640×480, V starts at byte
    // 307200 and U at 384000.
    uint8_t* vPlane = frame + w * h;
    uint8_t* uPlane = vPlane + (w / 2) * (h / 2);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) yPlane[y * w + x] = inBox(x, y) ? 128 : kBarY[bar(x)];
    for (int y = 0; y < h / 2; ++y)
      for (int x = 0; x < w / 2; ++x) {
        // One chroma sample covers 2×2 pixels and takes its colour from the top-left one.
        bool b = inBox(2 * x, 2 * y);
        uPlane[y * (w / 2) + x] = b ? 128 : kBarU[bar(2 * x)];
        vPlane[y * (w / 2) + x] = b ? 128 : kBarV[bar(2 * x)];
      }
    return;
  }
  const bool yuy2 = video.format == VideoFormat::YUY2;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame + static_cast<size_t>(y) * w * 2;
    // Two pixels share four bytes: each has its own luma, and the chroma comes from the left one.
    for (int x = 0; x < w; x += 2) {
      bool b = inBox(x, y);
      uint8_t y0 = b ? 128 : kBarY[bar(x)], y1 = inBox(x + 1, y) ? 128 : kBarY[bar(x + 1)];
      uint8_t u = b ? 128 : kBarU[bar(x)], v = b ? 128 : kBarV[bar(x)];
      uint8_t* p = row + x * 2;
      if (yuy2) {
        p[0] = y0, p[1] = u, p[2] = y1, p[3] = v;
      } else {
        p[0] = u, p[1] = y0, p[2] = v, p[3] = y1;
      }
    }
  }
}

std::unique_ptr<SampleGenerator> MakeTestVideoGenerator(const VideoSettings& video) {
  return std::make_unique<TestVideoGenerator>(video);
}

std::unique_ptr<SampleGenerator> MakeRawVideoGenerator(FILE* file, const VideoSettings& video) {
  return std::make_unique<RawVideoGenerator>(file, video);
}

}  // namespace mivograph
