// Files the writer makes, read back through the platform's File Source (Async) and AVI
// Splitter: every picture and every audio byte as written, at their times, from a plain file and
// from an OpenDML one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "avi_test_media.h"
#include "avi_writer.h"
#include "counting_grabber.h"
#include "graph_events.h"
#include "media_types.h"
#include "mivo_module.h"

namespace mivo_test {
namespace {

using mivo::avi::kNoTime;
using mivo::avi::Options;
using mivo::avi::Status;
using mivo::avi::Writer;

class FileSink : public mivo::avi::ByteSink {
 public:
  explicit FileSink(const std::wstring& path) : f_(_wfopen(path.c_str(), L"wb+")) {}
  ~FileSink() override {
    if (f_) std::fclose(f_);
  }
  bool ok() const { return f_ != nullptr; }
  uint64_t failAfter = UINT64_MAX;  // as a full disk: what fits is written, then the write fails

  bool Write(const void* p, size_t size) override {
    const size_t n = size_t(std::min<uint64_t>(size, failAfter - std::min(failAfter, size_)));
    if (std::fseek(f_, 0, SEEK_END) != 0 || std::fwrite(p, 1, n, f_) != n) return false;
    size_ += n;
    return n == size;
  }
  bool WriteAt(uint64_t offset, const void* p, size_t size) override {
    return offset + size <= size_ && _fseeki64(f_, int64_t(offset), SEEK_SET) == 0 &&
           std::fwrite(p, 1, size, f_) == size;
  }
  uint64_t Size() const override { return size_; }

 private:
  FILE* f_;
  uint64_t size_ = 0;
};

struct Recording {
  std::vector<std::vector<uint8_t>> frames;  // by chunk: empty where a frame was dropped
  std::vector<uint8_t> audio;                // as the file holds it: silence first
  uint32_t riffs = 0;
};

constexpr int kWidth = 64, kHeight = 48;
constexpr int64_t kPeriod = 333333;

// 30 frames of YUY2 with frames 10 to 14 dropped; 0.8 s of 44.1 kHz stereo starting at 0.2 s.
Recording Record(const std::wstring& path, const Options& options, uint64_t failAfter = UINT64_MAX,
                 int firstFrame = 0, bool sound = true) {
  Recording r;
  FileSink sink(path);
  sink.failAfter = failAfter;
  EXPECT_TRUE(sink.ok());
  Writer w(sink, options);
  mivo::avi::VideoFormat vf;
  vf.bitmapInfo = BitmapInfo(kWidth, kHeight, Fcc("YUY2"), 16, kWidth * kHeight * 2);
  vf.framePeriod = kPeriod;
  EXPECT_EQ(w.AddVideo(vf), 0);
  EXPECT_EQ(w.AddAudio(Pcm(44100, 2, 16)), 1);
  if (sound) r.audio.assign(8820 * 4, 0);
  for (int i = 0; i < 30; ++i) {
    r.frames.emplace_back();
    if (i >= firstFrame && (i < 10 || i >= 15)) {
      r.frames.back() = Pattern(kWidth * kHeight * 2, uint32_t(i));
      w.WriteVideo(0, r.frames.back().data(), r.frames.back().size(), i * kPeriod, true);
    }
    // The splitter ends every stream with the video's last frame: the sound ends with it too.
    if (sound && i % 3 == 0 && i < 24) {
      const std::vector<uint8_t> piece = Pattern(17640, uint32_t(100 + i));
      r.audio.insert(r.audio.end(), piece.begin(), piece.end());
      w.WriteAudio(1, piece.data(), piece.size(), i == 0 ? 2000000 : kNoTime);
    }
  }
  EXPECT_EQ(w.Finish(), failAfter == UINT64_MAX ? Status::Ok : Status::WriteFailed);
  r.riffs = w.riffCount();
  // What the file kept: the frames and the sound up to where the writer ended it.
  r.frames.resize(size_t(w.chunks(0)));
  r.audio.resize(size_t(w.bytes(1)));
  return r;
}

// File Source, AVI Splitter, and on each of its outputs a recording grabber and a Null Renderer.
void ReadBack(const std::wstring& path, CountingGrabberCallback (&grabbed)[2], int pins = 2) {
  Graph g;
  ASSERT_EQ(g.Create(), S_OK);
  ComPtr<IBaseFilter> reader, parser;
  ASSERT_EQ(g.AddFileSource(path, CLSID_AviSplitter, reader.ReleaseAndGetAddressOf(), parser.ReleaseAndGetAddressOf()),
            S_OK);
  const wchar_t* names[2][2] = {{L"video grabber", L"video renderer"}, {L"audio grabber", L"audio renderer"}};
  for (int i = 0; i < pins; ++i) {
    CountingGrabberCallback& cb = grabbed[i];
    cb.RecordSamples();
    ComPtr<IBaseFilter> grabber, renderer;
    ASSERT_EQ(CreateCountingGrabber(&cb, grabber.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               renderer.ReleaseAndGetVoidAddress()),
              S_OK);
    ASSERT_EQ(g.Add(grabber.Get(), names[i][0]), S_OK);
    ASSERT_EQ(g.Add(renderer.Get(), names[i][1]), S_OK);
    ASSERT_EQ(g.Connect(parser.Get(), grabber.Get()), S_OK);
    ASSERT_EQ(g.Connect(grabber.Get(), renderer.Get()), S_OK);
  }
  ComPtr<IMediaEvent> events;
  ASSERT_EQ(g.graph.As(IID_IMediaEvent, &events), S_OK);
  ASSERT_TRUE(SUCCEEDED(g.control->Run()));
  EXPECT_EQ(WaitForGraphCompletion(events.Get(), 20000), S_OK);
  g.control->Stop();
}

void CheckReadBack(const Recording& r, CountingGrabberCallback (&grabbed)[2]) {
  // The video pin comes first, as its stream does.
  const std::vector<GrabbedSample> video = grabbed[0].Samples(), audio = grabbed[1].Samples();
  std::vector<size_t> seen;
  for (const GrabbedSample& s : video) {
    if (s.payload.empty()) continue;  // an empty chunk: a dropped frame, no picture
    ASSERT_EQ(s.timeResult, S_OK);
    const size_t chunk = size_t((s.start + kPeriod / 2) / kPeriod);
    ASSERT_LT(chunk, r.frames.size());
    EXPECT_EQ(s.start, int64_t(chunk) * kPeriod);
    EXPECT_EQ(s.payload, r.frames[chunk]) << "frame " << chunk;
    seen.push_back(chunk);
  }
  std::vector<size_t> expected;
  for (size_t i = 0; i < r.frames.size(); ++i)
    if (!r.frames[i].empty()) expected.push_back(i);
  EXPECT_EQ(seen, expected);
  std::vector<uint8_t> sound;
  for (const GrabbedSample& s : audio) sound.insert(sound.end(), s.payload.begin(), s.payload.end());
  EXPECT_EQ(sound.size(), r.audio.size());
  EXPECT_TRUE(sound == r.audio);
  if (!r.audio.empty()) {
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(audio[0].start, 0);
  }
}

TEST(AviSplitterReadsTheWriter, PlainFile) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_avi_writer_plain.avi");
  const Recording r = Record(path, Options{});
  ASSERT_EQ(r.riffs, 1u);
  CountingGrabberCallback grabbed[2];
  ReadBack(path, grabbed);
  CheckReadBack(r, grabbed);
  DeleteFileW(path.c_str());
}

TEST(AviSplitterReadsTheWriter, OpenDml) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_avi_writer_opendml.avi");
  Options o;
  o.riffLimit = 64 * 1024;
  const Recording r = Record(path, o);
  ASSERT_GE(r.riffs, 5u);
  CountingGrabberCallback grabbed[2];
  ReadBack(path, grabbed);
  CheckReadBack(r, grabbed);
  DeleteFileW(path.c_str());
}

// Video that starts after the sound: leading empty chunks, its first picture at its time.
TEST(AviSplitterReadsTheWriter, LateVideo) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_avi_writer_late_video.avi");
  const Recording r = Record(path, Options{}, UINT64_MAX, 5);
  CountingGrabberCallback grabbed[2];
  ReadBack(path, grabbed);
  CheckReadBack(r, grabbed);
  const std::vector<GrabbedSample> video = grabbed[0].Samples();
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video[0].start, 5 * kPeriod);
  DeleteFileW(path.c_str());
}

// A branch that never delivered: its stream has no chunk and no standard index. The splitter
// (GStreamer's under Wine) offers no pin for it, as for ffmpeg's files, and plays the other to
// its end.
TEST(AviSplitterReadsTheWriter, AStreamWithoutChunks) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_avi_writer_silent_branch.avi");
  const Recording r = Record(path, Options{}, UINT64_MAX, 0, false);
  CountingGrabberCallback grabbed[2];
  ReadBack(path, grabbed, 1);
  CheckReadBack(r, grabbed);
  DeleteFileW(path.c_str());
}

// A disk full in the middle of an OpenDML recording, a sink that cannot truncate: the splitter
// plays what the writer kept, the JUNK chunk over the rest ignored.
TEST(AviSplitterReadsTheWriter, AfterAFailedWrite) {
  ComInit com;
  const std::wstring path = TempFilePath(L"mivo_avi_writer_failed.avi");
  Options o;
  o.riffLimit = 64 * 1024;
  const Recording r = Record(path, o, 300001);
  ASSERT_GE(r.riffs, 3u);
  ASSERT_GT(r.frames.size(), 15u);  // past the dropped frames
  ASSERT_LT(r.frames.size(), 30u);
  CountingGrabberCallback grabbed[2];
  ReadBack(path, grabbed);
  CheckReadBack(r, grabbed);
  DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace mivo_test
