/*
 * Writes media samples to WAV, raw or YUV4MPEG2 files, or drops them, behind the one SinkConsumer
 * interface. The calls must come in order: Accepts checks the media type, Begin relies on that
 * check and writes the header, Consume takes each sample, and Finish completes and flushes the
 * output. The writers get their bytes through SampleBytes, which checks the length against the
 * buffer, and send them through WriteAll, which turns a short write into an error text. The file
 * writers own the FILE handles they are given and close them in their destructors.
 */
#include "sinks.h"

#include <cstring>
#include <string>
#include <vector>

#include "exact_time.h"
#include "media_format.h"

namespace mivograph {

namespace {

// Zero bytes succeed without calling fwrite; SampleBytes hands out a null pointer for an empty
// sample.
HRESULT WriteAll(FILE* file, const void* data, size_t bytes, std::string* error) {
  if (bytes && fwrite(data, 1, bytes, file) != bytes) {
    *error = "cannot write the output file (disk full?)";
    return E_FAIL;
  }
  return S_OK;
}

// Stores the value low byte first, as RIFF requires, whatever the host's order: 0x01020304 becomes
// 04 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 8), p[2] = static_cast<uint8_t>(v >> 16),
  p[3] = static_cast<uint8_t>(v >> 24);
}

// RIFF WAVE with the connection's WAVEFORMATEX as its fmt chunk; the sizes are patched at the end.
class WavWriter : public SinkConsumer {
 public:
  explicit WavWriter(FILE* file) : m_file(file) {}
  ~WavWriter() override { fclose(m_file); }
  bool Accepts(const CMediaType& mt) const override {
    // 16 bytes cover the fields up to wBitsPerSample; cbSize may be absent, and Begin allows for
    // that.
    return IsEqualGUID(mt.majortype, MEDIATYPE_Audio) && IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) &&
           mt.pbFormat && mt.cbFormat >= 16;
  }
  std::string Takes() const override { return "Audio with a WAVEFORMATEX"; }
  HRESULT Begin(const CMediaType& mt, std::string* error) override {
    // Keeps its own copy, because the block is trimmed below and Finish needs its final size to
    // find the header fields.
    m_format.assign(mt.pbFormat, mt.pbFormat + mt.cbFormat);
    // Trims the block to what it declares. Extra bytes are kept only if cbSize fits in what was
    // supplied: 40 bytes with cbSize 22 stay 40, but 18 bytes with cbSize 22 stay 18.
    if (m_format.size() >= sizeof(WAVEFORMATEX)) {
      auto* wfx = reinterpret_cast<WAVEFORMATEX*>(m_format.data());
      if (wfx->wFormatTag == WAVE_FORMAT_PCM)
        m_format.resize(16);  // PCM's fmt chunk has no cbSize
      else
        m_format.resize(sizeof(WAVEFORMATEX) + (wfx->cbSize <= mt.cbFormat - sizeof(WAVEFORMATEX) ? wfx->cbSize : 0));
    }
    // With nothing after the structure, cbSize has to be 0, also when it claimed more than was
    // there.
    if (m_format.size() == 18) {
      m_format[16] = 0, m_format[17] = 0;
    }
    m_data = 0;
    fseek(m_file, 0, SEEK_SET);
    // 20 bytes lead up to the format (RIFF, size, "WAVEfmt ", size) and 8 follow it ("data",
    // size), so PCM gets 44. Both the RIFF and the data size stay 0 until Finish.
    std::vector<uint8_t> header(20 + m_format.size() + 8);
    memcpy(&header[0], "RIFF", 4);
    memcpy(&header[8], "WAVEfmt ", 8);
    PutU32(&header[16], static_cast<uint32_t>(m_format.size()));
    memcpy(&header[20], m_format.data(), m_format.size());
    memcpy(&header[20 + m_format.size()], "data", 4);
    return WriteAll(m_file, header.data(), header.size(), error);
  }
  HRESULT Consume(IMediaSample* sample, std::string* error) override {
    BYTE* data = nullptr;
    long n = 0;
    if (FAILED(SampleBytes(sample, &data, &n, error))) return E_FAIL;
    m_data += static_cast<uint32_t>(n);
    return WriteAll(m_file, data, static_cast<size_t>(n), error);
  }
  HRESULT Finish(std::string* error) override {
    // RIFF chunks are padded to an even length. The pad byte counts in the RIFF size but not in
    // the data size.
    if (m_data & 1) {
      uint8_t pad = 0;
      if (FAILED(WriteAll(m_file, &pad, 1, error))) return E_FAIL;
    }
    uint8_t size[4];
    // The RIFF size leaves out its own 8-byte header. For PCM with 5 data bytes it is 4 + 8 + 16 +
    // 8 + 5 + 1 = 42, in a file of 50 bytes.
    PutU32(size, static_cast<uint32_t>(4 + 8 + m_format.size() + 8 + m_data + (m_data & 1)));
    fseek(m_file, 4, SEEK_SET);
    HRESULT hr = WriteAll(m_file, size, 4, error);
    PutU32(size, m_data);
    fseek(m_file, static_cast<long>(20 + m_format.size() + 4), SEEK_SET);
    if (SUCCEEDED(hr)) hr = WriteAll(m_file, size, 4, error);
    fseek(m_file, 0, SEEK_END);
    // Writes are buffered, so a full disk may show only here; the destructor's fclose could not
    // report it.
    if (fflush(m_file) != 0) {
      *error = "cannot write the output file";
      return E_FAIL;
    }
    return hr;
  }

 private:
  FILE* m_file;
  std::vector<uint8_t> m_format;
  uint32_t m_data = 0;
};

// Writes the sample bytes to one file and a CSV row per sample to another. Either handle may be
// null, which turns that output off.
class RawWriter : public SinkConsumer {
 public:
  RawWriter(FILE* payload, FILE* log) : m_payload(payload), m_log(log) {}
  ~RawWriter() override {
    if (m_payload) fclose(m_payload);
    if (m_log) fclose(m_log);
  }
  bool Accepts(const CMediaType&) const override { return true; }
  std::string Takes() const override { return "any type"; }
  HRESULT Begin(const CMediaType&, std::string* error) override {
    m_index = 0;
    if (!m_log) return S_OK;
    const char header[] = "index,start,stop,length,sync,preroll,discontinuity\n";
    return WriteAll(m_log, header, sizeof header - 1, error);
  }
  HRESULT Consume(IMediaSample* sample, std::string* error) override {
    BYTE* data = nullptr;
    long n = 0;
    if (FAILED(SampleBytes(sample, &data, &n, error))) return E_FAIL;
    if (m_payload && FAILED(WriteAll(m_payload, data, static_cast<size_t>(n), error))) return E_FAIL;
    if (!m_log) return S_OK;
    REFERENCE_TIME start = 0, stop = 0;
    // A sample can have both times, a start only (a success code other than S_OK) or none. Hence
    // the two different tests below, which leave the unknown cells empty but keep the commas.
    HRESULT timeResult = sample->GetTime(&start, &stop);
    std::string row = std::to_string(m_index++) + ",";
    if (SUCCEEDED(timeResult)) row += std::to_string(start);
    row += ",";
    if (timeResult == S_OK) row += std::to_string(stop);
    // These getters answer no with S_FALSE, which is a success code, so they are compared with
    // S_OK rather than tested with SUCCEEDED.
    row += "," + std::to_string(n) + "," + (sample->IsSyncPoint() == S_OK ? "1" : "0") + "," +
           (sample->IsPreroll() == S_OK ? "1" : "0") + "," + (sample->IsDiscontinuity() == S_OK ? "1" : "0") + "\n";
    return WriteAll(m_log, row.data(), row.size(), error);
  }
  HRESULT Finish(std::string* error) override {
    if ((m_payload && fflush(m_payload) != 0) || (m_log && fflush(m_log) != 0)) {
      *error = "cannot write the output file";
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  FILE* m_payload;
  FILE* m_log;
  long long m_index = 0;
};

// YUV4MPEG2: planar Y, then U, then V. YV12 (Y V U) becomes 4:2:0 with MPEG-2 chroma siting;
// YUY2 and UYVY become planar 4:2:2, so no chroma is lost.
class Y4mWriter : public SinkConsumer {
 public:
  Y4mWriter(FILE* file, Rational fps) : m_file(file), m_fps(fps) {}
  ~Y4mWriter() override { fclose(m_file); }
  bool Accepts(const CMediaType& mt) const override {
    VideoFormat f;
    if (!IsEqualGUID(mt.majortype, MEDIATYPE_Video) || !VideoFormatFromSubtype(mt.subtype, &f)) return false;
    if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
      return false;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    // A negative biHeight marks a top-down image; only its magnitude is the size.
    long h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    return VideoFrameBytes(f, vih->bmiHeader.biWidth, static_cast<int>(h)) != 0;
  }
  std::string Takes() const override { return "Video YV12, YUY2 or UYVY with a VIDEOINFOHEADER"; }
  HRESULT Begin(const CMediaType& mt, std::string* error) override {
    // The result can be ignored because Accepts has already required a known subtype and a
    // complete VIDEOINFOHEADER.
    VideoFormatFromSubtype(mt.subtype, &m_format);
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
    m_width = vih->bmiHeader.biWidth;
    m_height = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
    m_bytes = VideoFrameBytes(m_format, m_width, m_height);
    unsigned long long num = 25, den = 1;
    // A rate given by the caller wins; a numerator of 0 means to derive it from the stream's frame
    // duration.
    if (m_fps.num != 0) {
      num = m_fps.num;
      den = m_fps.den;
    } else {
      FrameRateOfDuration(vih->AvgTimePerFrame, &num, &den);
    }
    std::string header = "YUV4MPEG2 W" + std::to_string(m_width) + " H" + std::to_string(m_height) + " F" +
                         std::to_string(num) + ":" + std::to_string(den) + " Ip A1:1 " +
                         (m_format == VideoFormat::YV12 ? "C420mpeg2" : "C422") + "\n";
    // One frame buffer, reused for every sample. 4:2:2 takes two bytes per pixel: a full luma
    // plane and two half-size chroma planes.
    m_planar.resize(m_format == VideoFormat::YV12 ? m_bytes : static_cast<size_t>(m_width) * m_height * 2);
    return WriteAll(m_file, header.data(), header.size(), error);
  }
  HRESULT Consume(IMediaSample* sample, std::string* error) override {
    BYTE* data = nullptr;
    long n = 0;
    if (FAILED(SampleBytes(sample, &data, &n, error))) return E_FAIL;
    if (n == 0) return S_OK;  // emptied samples (preroll) hold no picture
    // A longer sample is accepted; only the bytes of one frame are read from it.
    if (static_cast<uint32_t>(n) < m_bytes) {
      *error = "a video sample holds " + std::to_string(n) + " bytes, less than one " + std::to_string(m_width) + "x" +
               std::to_string(m_height) + " frame (" + std::to_string(m_bytes) + ")";
      return E_FAIL;
    }
    const size_t lumaBytes = static_cast<size_t>(m_width) * m_height;
    if (m_format == VideoFormat::YV12) {
      // For a 4x2 frame luma fills bytes 0 to 7 and each chroma plane has 2 bytes: V is read at 8
      // and U at 10, and they are written in the opposite order.
      const size_t chroma = static_cast<size_t>(m_width / 2) * (m_height / 2);
      memcpy(&m_planar[0], data, lumaBytes);
      memcpy(&m_planar[lumaBytes], data + lumaBytes + chroma, chroma);  // U follows V in YV12
      memcpy(&m_planar[lumaBytes + chroma], data + lumaBytes, chroma);
    } else {
      // Four bytes hold two pixels: Y U Y V in YUY2, U Y V Y in UYVY. The second Y and the V each
      // lie two bytes after the first Y and the U, so two offsets describe both layouts.
      const int yAt = m_format == VideoFormat::YUY2 ? 0 : 1, uAt = m_format == VideoFormat::YUY2 ? 1 : 0;
      uint8_t* y = &m_planar[0];
      uint8_t* u = y + lumaBytes;
      uint8_t* v = u + lumaBytes / 2;
      for (size_t i = 0; i < lumaBytes / 2; ++i) {
        const BYTE* p = data + i * 4;
        y[2 * i] = p[yAt];
        y[2 * i + 1] = p[yAt + 2];
        u[i] = p[uAt];
        v[i] = p[uAt + 2];
      }
    }
    // Each picture is preceded by this marker line; the array's terminating zero is not written.
    const char frame[] = "FRAME\n";
    if (FAILED(WriteAll(m_file, frame, sizeof frame - 1, error))) return E_FAIL;
    return WriteAll(m_file, m_planar.data(), m_planar.size(), error);
  }
  HRESULT Finish(std::string* error) override {
    if (fflush(m_file) != 0) {
      *error = "cannot write the output file";
      return E_FAIL;
    }
    return S_OK;
  }

 private:
  FILE* m_file;
  const Rational m_fps;
  VideoFormat m_format = VideoFormat::YUY2;
  int m_width = 0, m_height = 0;
  uint32_t m_bytes = 0;
  std::vector<uint8_t> m_planar;
};

// Takes any stream and reports success without touching the samples.
class Discard : public SinkConsumer {
 public:
  bool Accepts(const CMediaType&) const override { return true; }
  std::string Takes() const override { return "any type"; }
  HRESULT Begin(const CMediaType&, std::string*) override { return S_OK; }
  HRESULT Consume(IMediaSample*, std::string*) override { return S_OK; }
  HRESULT Finish(std::string*) override { return S_OK; }
};

}  // namespace

HRESULT SampleBytes(IMediaSample* sample, BYTE** data, long* length, std::string* error) {
  *data = nullptr;
  *length = sample->GetActualDataLength();
  // An empty sample is valid: it succeeds with a null pointer, so callers must check the length
  // before reading.
  if (*length == 0) return S_OK;
  // The length is checked before the pointer is asked for. On failure both outputs are reset, so
  // no caller can use a bad length.
  if (*length < 0 || *length > sample->GetSize() || FAILED(sample->GetPointer(data)) || !*data) {
    *error = "a sample claims " + std::to_string(*length) + " bytes of data in a buffer of " +
             std::to_string(sample->GetSize());
    *data = nullptr;
    *length = 0;
    return E_FAIL;
  }
  return S_OK;
}

// Turns a frame duration in 100-ns units into a rate. Durations are usually truncated, so a
// candidate rate matches when its own duration, rounded down, equals the given one; if none does,
// the exact fraction 10000000/duration is used.
void FrameRateOfDuration(long long duration, unsigned long long* num, unsigned long long* den) {
  // Without a usable duration the rate falls back to 25.
  if (duration <= 0) {
    *num = 25, *den = 1;
    return;
  }
  static const Rational kCommon[] = {{24000, 1001}, {24, 1}, {25, 1},  {30000, 1001}, {30, 1}, {50, 1},
                                     {60000, 1001}, {60, 1}, {15, 1},  {10, 1},       {12, 1}, {5, 1},
                                     {1, 1},        {48, 1}, {120, 1}, {100, 1}};
  // 30000/1001 gives 333666 and 30/1 gives 333333, so the two stay distinct. A duration of 333667
  // matches neither and ends as 10000000/333667.
  for (const Rational& r : kCommon) {
    uint64_t t = 0;
    if (MulDivFloor(10000000ull, r.den, r.num, &t) && static_cast<long long>(t) == duration) {
      *num = r.num, *den = r.den;
      return;
    }
  }
  // Whole rates: 10^7 / duration exactly or nearly.
  uint64_t whole = (10000000ull + static_cast<uint64_t>(duration) / 2) / static_cast<uint64_t>(duration);
  uint64_t t = 0;
  // 111111 rounds to 90, whose duration is again 111111, so the rate is 90/1. Durations above two
  // seconds round to 0, which must not become a divisor.
  if (whole > 0 && MulDivFloor(10000000ull, 1, whole, &t) && static_cast<long long>(t) == duration) {
    *num = whole, *den = 1;
    return;
  }
  *num = 10000000ull, *den = static_cast<unsigned long long>(duration);
}

// The returned consumer takes over the handle and closes it when destroyed, so the caller must not
// close it too.
std::unique_ptr<SinkConsumer> MakeWavWriter(FILE* file) { return std::make_unique<WavWriter>(file); }
std::unique_ptr<SinkConsumer> MakeRawWriter(FILE* payload, FILE* log) {
  return std::make_unique<RawWriter>(payload, log);
}
// An fps with numerator 0 asks for the rate of the stream itself.
std::unique_ptr<SinkConsumer> MakeY4mWriter(FILE* file, Rational fps) { return std::make_unique<Y4mWriter>(file, fps); }
std::unique_ptr<SinkConsumer> MakeDiscard() { return std::make_unique<Discard>(); }

}  // namespace mivograph
