#include "avisink.h"

#include <dvdmedia.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "avi_writer.h"
#include "errors.h"
#include "hresult_names.h"
#include "media_format.h"
#include "sinks.h"

namespace mivograph {

namespace {

std::string Win32Error(DWORD code) {
  HRESULT hr = HRESULT_FROM_WIN32(code);
  std::string text = HresultText(hr);
  return HresultName(hr) + (text.empty() ? "" : " " + text);
}

// The file through Win32: appends at the end, rewrites earlier bytes, cuts. The first failure's
// Win32 error is kept for the message. failAfter (a test's knob) plays a disk that fills up
// there: the append that crosses it writes what fits and fails with ERROR_DISK_FULL.
class FileBytes : public mivo::avi::ByteSink {
 public:
  FileBytes(HANDLE file, long long failAfter) : m_file(file), m_failAfter(failAfter) {}
  ~FileBytes() override { CloseHandle(m_file); }
  bool Write(const void* data, size_t size) override {
    size_t n = size;
    bool full = false;
    if (m_failAfter >= 0 && m_size + size > static_cast<uint64_t>(m_failAfter)) {
      n = m_size >= static_cast<uint64_t>(m_failAfter) ? 0 : static_cast<size_t>(m_failAfter - m_size);
      full = true;
    }
    if (!WriteAt(m_size, data, n)) return false;
    if (full) return Failed(ERROR_DISK_FULL);
    return true;
  }
  bool WriteAt(uint64_t offset, const void* data, size_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN)) return Failed(GetLastError());
    const auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
      DWORD part = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size), written = 0;
      if (!WriteFile(m_file, p, part, &written, nullptr)) return Failed(GetLastError());
      if (written == 0) return Failed(ERROR_DISK_FULL);
      p += written, size -= written, offset += written;
      if (offset > m_size) m_size = offset;
    }
    return true;
  }
  uint64_t Size() const override { return m_size; }
  bool Truncate(uint64_t size) override {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file)) return Failed(GetLastError());
    m_size = size;
    return true;
  }
  DWORD error() const { return m_error; }
  void ClearError() { m_error = 0; }

 private:
  bool Failed(DWORD code) {
    if (!m_error) m_error = code ? code : ERROR_WRITE_FAULT;
    return false;
  }
  HANDLE m_file;
  const long long m_failAfter;
  uint64_t m_size = 0;
  DWORD m_error = 0;
};

// Uncompressed video the way a decoder or our filters deliver it, by subtype.
bool IsUncompressedVideo(const GUID& subtype) {
  static const GUID* const kTypes[] = {
      &MEDIASUBTYPE_YV12,  &MEDIASUBTYPE_IYUV,  &MEDIASUBTYPE_NV12,   &MEDIASUBTYPE_YUY2,   &MEDIASUBTYPE_UYVY,
      &MEDIASUBTYPE_YVYU,  &MEDIASUBTYPE_AYUV,  &MEDIASUBTYPE_RGB8,   &MEDIASUBTYPE_RGB555, &MEDIASUBTYPE_RGB565,
      &MEDIASUBTYPE_RGB24, &MEDIASUBTYPE_RGB32, &MEDIASUBTYPE_ARGB32, &MEDIASUBTYPE_Y41P};
  static const GUID kI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  if (IsEqualGUID(subtype, kI420)) return true;
  for (const GUID* g : kTypes)
    if (IsEqualGUID(subtype, *g)) return true;
  return false;
}

// The BITMAPINFOHEADER of a VIDEOINFOHEADER or VIDEOINFOHEADER2, with what follows it in the
// format (palette, masks); false when the format is too short for what it claims.
bool BitmapInfo(const AM_MEDIA_TYPE& mt, std::vector<uint8_t>* bmi, REFERENCE_TIME* period) {
  size_t at = 0;
  if (!mt.pbFormat) return false;
  if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    at = offsetof(VIDEOINFOHEADER, bmiHeader);
    *period = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->AvgTimePerFrame;
  } else if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo2) && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    at = offsetof(VIDEOINFOHEADER2, bmiHeader);
    *period = reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->AvgTimePerFrame;
  } else {
    return false;
  }
  BITMAPINFOHEADER h;
  memcpy(&h, mt.pbFormat + at, sizeof h);
  // Sizes a picture can have, so no frame size computed from them overflows.
  const int64_t rows = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
  if (h.biSize < sizeof h || h.biSize > mt.cbFormat - at || h.biWidth <= 0 || h.biWidth > 65536 || rows == 0 ||
      rows > 65536 || h.biBitCount == 0)
    return false;
  bmi->assign(mt.pbFormat + at, mt.pbFormat + mt.cbFormat);
  return true;
}

// Bytes of one frame: biSizeImage when set, else from the size and bit count (rows of RGB and
// packed YUV in whole 32-bit words; planar 4:2:0 as its 12 bits a pixel).
uint64_t FrameBytes(const std::vector<uint8_t>& bmi) {
  BITMAPINFOHEADER h;
  memcpy(&h, bmi.data(), sizeof h);
  const uint64_t w = static_cast<uint64_t>(h.biWidth);
  const uint64_t rows = static_cast<uint64_t>(h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight);
  if (h.biSizeImage) return h.biSizeImage;
  if (h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS) return (w * h.biBitCount + 31) / 32 * 4 * rows;
  return w * rows * h.biBitCount / 8;
}

bool IsPcm(const AM_MEDIA_TYPE& mt) {
  if (!IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) || !mt.pbFormat || mt.cbFormat < 16) return false;
  WAVEFORMATEX w = {};
  memcpy(&w, mt.pbFormat, mt.cbFormat < sizeof w ? mt.cbFormat : sizeof w);
  if (w.nBlockAlign == 0 || w.nChannels == 0 || w.nSamplesPerSec == 0) return false;
  if (w.wFormatTag == WAVE_FORMAT_PCM) return true;
  if (w.wFormatTag != WAVE_FORMAT_EXTENSIBLE || mt.cbFormat < sizeof(WAVEFORMATEXTENSIBLE) || w.cbSize < 22)
    return false;
  WAVEFORMATEXTENSIBLE x;
  memcpy(&x, mt.pbFormat, sizeof x);
  // KSDATAFORMAT_SUBTYPE_PCM
  static const GUID kPcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
  return IsEqualGUID(x.SubFormat, kPcm);
}

// What the writer keeps of a WAVEFORMATEX: PCM's 16 bytes, else the header and its extension.
std::vector<uint8_t> WaveFormat(const AM_MEDIA_TYPE& mt) {
  WAVEFORMATEX w = {};
  memcpy(&w, mt.pbFormat, mt.cbFormat < sizeof w ? mt.cbFormat : sizeof w);
  size_t n = 16;
  if (mt.cbFormat >= sizeof(WAVEFORMATEX)) {
    n = sizeof(WAVEFORMATEX) + w.cbSize;
    if (n > mt.cbFormat) n = mt.cbFormat;
  }
  return std::vector<uint8_t>(mt.pbFormat, mt.pbFormat + n);
}

std::string StatusText(mivo::avi::Status s) {
  switch (s) {
    case mivo::avi::Status::Ok:
      return "ok";
    case mivo::avi::Status::WriteFailed:
      return "a write failed";
    case mivo::avi::Status::BadFormat:
      return "a format the writer refuses";
    case mivo::avi::Status::BadStream:
      return "a chunk the writer refuses";
    case mivo::avi::Status::Finished:
      return "the file is finished";
    case mivo::avi::Status::Full:
      return "the file's index is full";
  }
  return "?";
}

class AviFile;

// One pin's stream of the file.
class AviStream : public mivo::SinkConsumer {
 public:
  AviStream(AviFile* file, int pin) : m_file(file), m_pin(pin) {}
  bool Accepts(const CMediaType& mt) const override;
  HRESULT Begin(const CMediaType& mt, std::string* error) override;
  HRESULT Consume(IMediaSample* sample, std::string* error) override;
  HRESULT Finish(std::string* error) override;

  AviFile* const m_file;
  const int m_pin;
  int m_stream = -1;  // the writer's stream, this run
  bool m_video = false;
  uint64_t m_frameBytes = 0;
  std::vector<uint8_t> m_format;  // the connection's BITMAPINFOHEADER or WAVEFORMATEX, for type changes
  std::string m_type;             // described, for the summary
  std::string m_refused;          // the writer refused the stream's format: why
};

// The file and its writer, shared by the pins. Every call but ForPin comes under the sink's one
// receive lock (the pins' streaming threads, their activation, their end and the stop), which
// therefore guards all of this; nothing here waits or takes another lock. ForPin adds a pin's
// stream under the filter lock, only while stopped (a pin connects only then), when no call
// under the receive lock runs.
class AviFile : public mivo::SinkConsumer {
 public:
  AviFile(const std::string& path, HANDLE file, const AviSinkOptions& options)
      : m_path(path), m_options(options), m_bytes(file, options.failAfter) {}
  // The filter's own consumer is never a pin's; it only names them.
  HRESULT Consume(IMediaSample*, std::string*) override { return E_UNEXPECTED; }
  SinkConsumer* ForPin(int pin) override {
    while (static_cast<int>(m_streams.size()) <= pin)
      m_streams.push_back(std::make_unique<AviStream>(this, static_cast<int>(m_streams.size())));
    return m_streams[static_cast<size_t>(pin)].get();
  }
  std::string Takes() const override {
    return "Video uncompressed (YV12, I420, NV12, YUY2, UYVY, RGB ...) with a VIDEOINFOHEADER or VIDEOINFOHEADER2, "
           "(without AvgTimePerFrame: give fps=), or Audio PCM with a WAVEFORMATEX";
  }
  std::string Summary() const override;

  // A stream's pin goes active: the first one of a run starts the file afresh.
  HRESULT AddStream(AviStream& s, const CMediaType& mt, std::string* error);
  HRESULT Result(mivo::avi::Status status, std::string* error);
  HRESULT EndStream(AviStream& s, std::string* error);

  const std::string m_path;
  const AviSinkOptions m_options;
  FileBytes m_bytes;
  std::unique_ptr<mivo::avi::Writer> m_writer;
  bool m_finished = true;  // no run is being written
  int m_begun = 0, m_ended = 0;
  std::vector<std::unique_ptr<AviStream>> m_streams;
};

bool AviStream::Accepts(const CMediaType& mt) const {
  if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
    std::vector<uint8_t> bmi;
    REFERENCE_TIME period = 0;
    return IsUncompressedVideo(mt.subtype) && BitmapInfo(mt, &bmi, &period) && FrameBytes(bmi) > 0 &&
           FrameBytes(bmi) <= 0x7fffffffu && (period > 0 || m_file->m_options.fps.num != 0);
  }
  return IsEqualGUID(mt.majortype, MEDIATYPE_Audio) && IsPcm(mt);
}

HRESULT AviStream::Begin(const CMediaType& mt, std::string* error) { return m_file->AddStream(*this, mt, error); }

HRESULT AviFile::AddStream(AviStream& s, const CMediaType& mt, std::string*) {
  if (m_finished) {
    m_bytes.Truncate(0);
    m_bytes.ClearError();
    mivo::avi::Options options;
    if (m_options.riffLimit) options.riffLimit = m_options.riffLimit;
    m_writer = std::make_unique<mivo::avi::Writer>(m_bytes, options);
    for (auto& other : m_streams) other->m_stream = -1;
    m_finished = false;
    m_begun = m_ended = 0;
  }
  s.m_type = DescribeMediaType(mt);
  s.m_video = IsEqualGUID(mt.majortype, MEDIATYPE_Video);
  if (s.m_video) {
    mivo::avi::VideoFormat f;
    REFERENCE_TIME period = 0;
    BitmapInfo(mt, &f.bitmapInfo, &period);
    s.m_format = f.bitmapInfo;
    s.m_frameBytes = FrameBytes(f.bitmapInfo);
    unsigned long long num = 0, den = 1;
    if (m_options.fps.num) {
      num = m_options.fps.num, den = m_options.fps.den;
    } else {
      FrameRateOfDuration(period, &num, &den);
    }
    f.framePeriod = static_cast<int64_t>(10000000ull * den / num);
    if (num <= 0xffffffffull && den <= 0xffffffffull)
      f.rate = static_cast<uint32_t>(num), f.scale = static_cast<uint32_t>(den);
    s.m_stream = m_writer->AddVideo(f);
  } else {
    mivo::avi::AudioFormat f;
    f.waveFormat = WaveFormat(mt);
    s.m_format = f.waveFormat;
    s.m_stream = m_writer->AddAudio(f);
  }
  // A refusal is told at the stream's first sample or its end, as a streaming failure: a pin that
  // fails to go active leaves the platform's graph half paused.
  if (s.m_stream < 0)
    s.m_refused = "'" + m_path + "': the AVI writer refuses input " + std::to_string(s.m_pin) + "'s type " + s.m_type;
  else
    s.m_refused.clear();
  ++m_begun;
  return S_OK;
}

HRESULT AviFile::Result(mivo::avi::Status status, std::string* error) {
  using mivo::avi::Status;
  if (status == Status::Ok) return S_OK;
  HRESULT hr = E_FAIL;
  if (status == Status::WriteFailed) {
    // What is written stays a valid file up to its last whole chunk.
    m_writer->Finish();
    m_finished = true;
    hr = HRESULT_FROM_WIN32(m_bytes.error() ? m_bytes.error() : ERROR_WRITE_FAULT);
    *error = "cannot write '" + m_path + "': " + Win32Error(m_bytes.error() ? m_bytes.error() : ERROR_WRITE_FAULT);
  } else if (status == Status::Full) {
    m_writer->Finish();
    m_finished = true;
    *error = "'" + m_path + "' is full: its index has room for no more chunks";
  } else {
    *error = "'" + m_path + "': " + StatusText(status);
  }
  return hr;
}

HRESULT AviStream::Consume(IMediaSample* sample, std::string* error) {
  AviFile& f = *m_file;
  if (!m_refused.empty()) {
    *error = m_refused;
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (f.m_finished || m_stream < 0) {
    *error = "'" + f.m_path + "' is finished: it takes no more samples";
    return E_FAIL;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  if (sample->GetMediaType(&changed) == S_OK && changed) {
    // One AVI stream has one format: the same type attached again is fine, another is not.
    std::vector<uint8_t> format;
    REFERENCE_TIME period = 0;
    bool same = m_video ? BitmapInfo(*changed, &format, &period) && format == m_format
                        : IsPcm(*changed) && WaveFormat(*changed) == m_format;
    std::string type = DescribeMediaType(*changed);
    DeleteMediaType(changed);
    if (!same) {
      *error = "input " + std::to_string(m_pin) + " changed its type mid-stream to " + type +
               ", which one AVI stream cannot hold";
      return E_FAIL;
    }
  }
  BYTE* data = nullptr;
  long n = 0;
  if (FAILED(SampleBytes(sample, &data, &n, error))) {
    *error = "input " + std::to_string(m_pin) + ": " + *error;
    return E_FAIL;
  }
  if (n == 0) return S_OK;  // an emptied sample (preroll) holds nothing to write
  REFERENCE_TIME start = 0, stop = 0;
  int64_t at = SUCCEEDED(sample->GetTime(&start, &stop)) ? start : mivo::avi::kNoTime;
  if (!m_video) return f.Result(f.m_writer->WriteAudio(m_stream, data, static_cast<size_t>(n), at), error);
  if (static_cast<uint64_t>(n) < m_frameBytes) {
    *error = "input " + std::to_string(m_pin) + ": a video sample holds " + std::to_string(n) +
             " bytes, less than one frame of its type (" + std::to_string(m_frameBytes) + ")";
    return E_FAIL;
  }
  return f.Result(f.m_writer->WriteVideo(m_stream, data, static_cast<size_t>(m_frameBytes), at, true), error);
}

HRESULT AviStream::Finish(std::string* error) { return m_file->EndStream(*this, error); }

HRESULT AviFile::EndStream(AviStream& s, std::string* error) {
  if (!s.m_refused.empty()) {
    *error = s.m_refused;
    if (!m_finished && ++m_ended >= m_begun) m_finished = true, m_writer->Finish();
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  if (m_finished || !m_writer) return S_OK;  // a write failure finished it already
  if (s.m_stream >= 0) m_writer->EndOfStream(s.m_stream);
  if (++m_ended < m_begun) return S_OK;
  // The last stream ended (or the graph stopped): indexes written, sizes and headers patched.
  m_finished = true;
  mivo::avi::Status status = m_writer->Finish();
  if (status == mivo::avi::Status::Ok || status == mivo::avi::Status::Finished) return S_OK;
  return Result(status, error);
}

std::string AviFile::Summary() const {
  std::string line = "'" + m_path + "'";
  if (!m_writer) return line + ": nothing written";
  bool first = true;
  for (const auto& s : m_streams) {
    if (s->m_stream < 0) continue;
    const int i = s->m_stream;
    line += std::string(first ? ": " : "; ") + "stream " + std::to_string(i) + " (" + s->m_type +
            "): " + std::to_string(m_writer->chunks(i)) + " chunks, " + std::to_string(m_writer->emptyChunks(i)) +
            " empty, " + std::to_string(m_writer->bytes(i)) + " bytes";
    first = false;
  }
  if (m_writer->riffCount() > 1) line += "; " + std::to_string(m_writer->riffCount()) + " RIFF chunks (OpenDML)";
  return line;
}

}  // namespace

std::unique_ptr<mivo::SinkConsumer> MakeAviWriter(const std::string& path, const AviSinkOptions& options) {
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail("avisink: cannot create '" + path + "': " + Win32Error(GetLastError()));
  return std::make_unique<AviFile>(path, h, options);
}

}  // namespace mivograph
