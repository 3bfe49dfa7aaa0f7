// avisink's pins take uncompressed video and PCM as they come, and refuse the rest, hostile
// formats included (sizes that lie, pictures too large to count), before any sample flows.
#include <gtest/gtest.h>

#include "avisink.h"
#include "sinks.h"
#include "guarded_buffer.h"
#include "hand_sample.h"
#include "media_types.h"
#include "mivo_module.h"
#include "test_source.h"

#include <dvdmedia.h>
#include <mmreg.h>

#include <cstring>
#include <string>
#include <vector>

using namespace mivograph;

namespace {

const GUID kI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kH264 = {0x34363248, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kPcmFormat = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kFloatFormat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Video {
  GUID subtype;
  bool info2 = false;
  long width = 320, height = 240;
  WORD bits = 12;
  DWORD compression = MAKEFOURCC('Y', 'V', '1', '2');
  DWORD biSize = sizeof(BITMAPINFOHEADER);
  REFERENCE_TIME period = 666666;
  ULONG cut = 0;  // bytes taken off the format's end
};

CMediaType VideoType(const Video& v) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&v.subtype);
  BITMAPINFOHEADER h = {};
  h.biSize = v.biSize, h.biWidth = v.width, h.biHeight = v.height, h.biPlanes = 1, h.biBitCount = v.bits;
  h.biCompression = v.compression;
  if (v.info2) {
    VIDEOINFOHEADER2 f = {};
    f.AvgTimePerFrame = v.period;
    f.bmiHeader = h;
    mt.SetFormatType(&FORMAT_VideoInfo2);
    mt.SetFormat(reinterpret_cast<BYTE*>(&f), sizeof f - v.cut);
  } else {
    VIDEOINFOHEADER f = {};
    f.AvgTimePerFrame = v.period;
    f.bmiHeader = h;
    mt.SetFormatType(&FORMAT_VideoInfo);
    mt.SetFormat(reinterpret_cast<BYTE*>(&f), sizeof f - v.cut);
  }
  return mt;
}

CMediaType AudioType(WORD tag, const GUID* sub, WORD blockAlign = 4, ULONG cut = 0) {
  CMediaType mt;
  mt.SetType(&MEDIATYPE_Audio);
  mt.SetSubtype(&MEDIASUBTYPE_PCM);
  mt.SetFormatType(&FORMAT_WaveFormatEx);
  WAVEFORMATEXTENSIBLE x = {};
  x.Format.wFormatTag = tag;
  x.Format.nChannels = 2, x.Format.nSamplesPerSec = 48000, x.Format.wBitsPerSample = 16;
  x.Format.nBlockAlign = blockAlign, x.Format.nAvgBytesPerSec = 48000u * blockAlign;
  ULONG size = sizeof(WAVEFORMATEX);
  if (sub) {
    x.Format.cbSize = 22;
    x.Samples.wValidBitsPerSample = 16;
    x.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
    x.SubFormat = *sub;
    size = sizeof x;
  }
  mt.SetFormat(reinterpret_cast<BYTE*>(&x), size - cut);
  return mt;
}

std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  return std::string(dir) + name;
}

// Every sink of the host reads a sample's bytes through SampleBytes: a length past the buffer
// (here 4 bytes before a guard page, claiming a whole frame) fails the sample and is never read.
TEST(SinkSamples, ALengthPastTheBufferFailsInEverySink) {
  mivo_test::ComInit com;
  const CMediaType pcm = mivo_test::PcmType(8000, 1);
  const CMediaType yuy2 = mivo_test::VideoType(MEDIASUBTYPE_YUY2, 16, 8, 333333);
  struct Case {
    const char* what;
    std::unique_ptr<mivo::SinkConsumer> (*make)(FILE*);
    const CMediaType* type;
  };
  const Case kCases[] = {
      {"wavsink", [](FILE* f) { return MakeWavWriter(f); }, &pcm},
      {"rawsink", [](FILE* f) { return MakeRawWriter(f, nullptr); }, &pcm},
      {"y4msink", [](FILE* f) { return MakeY4mWriter(f, Rational{}); }, &yuy2},
  };
  GuardedBuffer guarded(4);
  for (const Case& c : kCases) {
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    std::unique_ptr<mivo::SinkConsumer> sink = c.make(file);
    std::string error;
    ASSERT_EQ(sink->Begin(*c.type, &error), S_OK) << c.what << ": " << error;
    mivo_test::CHandSample lying(guarded.data(), 4, 16 * 8 * 2, 0, 333333);
    EXPECT_EQ(sink->Consume(&lying, &error), E_FAIL) << c.what;
    EXPECT_NE(error.find("claims 256 bytes of data in a buffer of 4"), std::string::npos) << c.what << ": " << error;
    mivo_test::CHandSample fits(guarded.data(), 4, 4, 0, 333333);
    error.clear();
    if (c.type == &pcm) {
      EXPECT_EQ(sink->Consume(&fits, &error), S_OK) << c.what << ": " << error;
    }
  }
}

}  // namespace

TEST(AviSinkTypes, UncompressedVideoAndPcmInTheRestOut) {
  const std::string path = TempPath("avisink_types.avi");
  AviSinkOptions options;
  std::unique_ptr<mivo::SinkConsumer> file = MakeAviWriter(path, options);
  mivo::SinkConsumer* pin = file->ForPin(0);
  struct Case {
    const char* what;
    CMediaType mt;
    bool accepted;
  };
  Video yv12{MEDIASUBTYPE_YV12};
  Video i420v2{kI420};
  i420v2.info2 = true, i420v2.compression = MAKEFOURCC('I', '4', '2', '0');
  Video yuy2{MEDIASUBTYPE_YUY2};
  yuy2.bits = 16, yuy2.compression = MAKEFOURCC('Y', 'U', 'Y', '2');
  Video rgb32{MEDIASUBTYPE_RGB32};
  rgb32.bits = 32, rgb32.compression = BI_RGB, rgb32.height = -240;
  Video h264{kH264};
  h264.compression = MAKEFOURCC('H', '2', '6', '4');
  Video noRate = yv12;
  noRate.period = 0;
  Video shortFormat = yv12;
  shortFormat.cut = 4;
  Video lyingBiSize = yv12;
  lyingBiSize.biSize = 4000;
  Video tooWide = yv12;
  tooWide.width = 1 << 30;
  Video tooTall = yv12;
  tooTall.height = -0x7fffffff - 1;
  Video noWidth = yv12;
  noWidth.width = 0;
  const Case kCases[] = {
      {"YV12, VIDEOINFOHEADER", VideoType(yv12), true},
      {"I420, VIDEOINFOHEADER2", VideoType(i420v2), true},
      {"YUY2", VideoType(yuy2), true},
      {"RGB32 bottom-up", VideoType(rgb32), true},
      {"PCM", AudioType(WAVE_FORMAT_PCM, nullptr), true},
      {"EXTENSIBLE PCM", AudioType(WAVE_FORMAT_EXTENSIBLE, &kPcmFormat), true},
      {"H.264", VideoType(h264), false},
      {"video without AvgTimePerFrame", VideoType(noRate), false},
      {"VIDEOINFOHEADER cut short", VideoType(shortFormat), false},
      {"biSize past the format", VideoType(lyingBiSize), false},
      {"a width no picture has", VideoType(tooWide), false},
      {"the most negative height", VideoType(tooTall), false},
      {"no width", VideoType(noWidth), false},
      {"float", AudioType(WAVE_FORMAT_IEEE_FLOAT, nullptr), false},
      {"EXTENSIBLE float", AudioType(WAVE_FORMAT_EXTENSIBLE, &kFloatFormat), false},
      {"EXTENSIBLE cut short", AudioType(WAVE_FORMAT_EXTENSIBLE, &kPcmFormat, 4, 8), false},
      {"no block alignment", AudioType(WAVE_FORMAT_PCM, nullptr, 0), false},
      {"WAVEFORMATEX of 12 bytes", AudioType(WAVE_FORMAT_PCM, nullptr, 4, sizeof(WAVEFORMATEX) - 12), false},
  };
  for (const Case& c : kCases) EXPECT_EQ(pin->Accepts(c.mt), c.accepted) << c.what;
  // fps= gives a rate to video whose type has none.
  options.fps = Rational{25, 1};
  std::unique_ptr<mivo::SinkConsumer> withRate = MakeAviWriter(TempPath("avisink_types_fps.avi"), options);
  EXPECT_TRUE(withRate->ForPin(0)->Accepts(VideoType(noRate)));
  // Each pin has its own stream; what a refusal says names what the pins take.
  EXPECT_NE(withRate->ForPin(1), withRate->ForPin(0));
  EXPECT_NE(file->Takes().find("uncompressed"), std::string::npos);
  EXPECT_NE(file->Takes().find("PCM"), std::string::npos);
}

// What flows through the pins: a frame shorter than its type or a type attached mid-stream that
// the stream cannot hold fails the sample, with the reason (the graph then stops); the same type
// attached again, and an empty sample, pass. A hostile attached type is never read past its size.
TEST(AviSinkTypes, SamplesThatTheStreamCannotHoldFailWithTheReason) {
  mivo_test::ComInit com;
  const std::string path = TempPath("avisink_samples.avi");
  auto sink = ComPtr<mivo::CSinkFilter>::Adopt(mivo::CSinkFilter::Create(
      L"avisink", mivo::SinkKind::Renderer, MakeAviWriter(path, AviSinkOptions()), mivo::SinkInputs::OnePerStream));
  Video small{MEDIASUBTYPE_YUY2};
  small.width = 16, small.height = 8, small.bits = 16, small.compression = MAKEFOURCC('Y', 'U', 'Y', '2');
  const CMediaType video = VideoType(small), audio = AudioType(WAVE_FORMAT_PCM, nullptr);
  auto v = ComPtr<mivo_test::CTestSource>::Adopt(mivo_test::CTestSource::Create(video));
  auto a = ComPtr<mivo_test::CTestSource>::Adopt(mivo_test::CTestSource::Create(audio));
  mivo_test::Graph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  ASSERT_EQ(graph.Add(v->Filter(), L"video"), S_OK);
  ASSERT_EQ(graph.Add(a->Filter(), L"audio"), S_OK);
  ASSERT_EQ(graph.Add(sink->Filter(), L"avisink"), S_OK);
  ASSERT_EQ(graph.Connect(v->Filter(), sink->Filter()), S_OK);
  ASSERT_EQ(graph.Connect(a->Filter(), sink->Filter()), S_OK);
  ASSERT_EQ(graph.control->Run(), S_OK);
  mivo_test::SampleSpec frame;
  frame.payload.assign(16 * 8 * 2, 0x80);
  frame.stop = 333333;
  EXPECT_EQ(v->Send(frame), S_OK);
  mivo_test::SampleSpec same = frame;
  same.start = 333333, same.stop = 666666;
  same.attachedType = &video;
  EXPECT_EQ(v->Send(same), S_OK) << "the connection's own type attached again";
  mivo_test::SampleSpec empty;
  empty.start = 666666, empty.stop = 1000000;
  EXPECT_EQ(v->Send(empty), S_OK) << "an emptied sample writes nothing";
  // Audio: another rate attached fails the sample with the reason; a WAVEFORMATEX cut to 8
  // bytes the pin refuses before it is read.
  CMediaType otherRate = AudioType(WAVE_FORMAT_PCM, nullptr);
  reinterpret_cast<WAVEFORMATEX*>(otherRate.pbFormat)->nSamplesPerSec = 44100;
  reinterpret_cast<WAVEFORMATEX*>(otherRate.pbFormat)->nAvgBytesPerSec = 44100 * 4;
  mivo_test::SampleSpec block;
  block.payload.assign(400, 0x11);
  block.stop = 250000;
  block.attachedType = &otherRate;
  EXPECT_EQ(a->Send(block), E_FAIL);
  EXPECT_NE(sink->StreamingError().find("input 1 changed its type mid-stream to Audio PCM 44100 Hz"), std::string::npos)
      << sink->StreamingError();
  CMediaType hostile = audio;
  hostile.cbFormat = 8;
  block.attachedType = &hostile;
  EXPECT_EQ(a->Send(block), VFW_E_INVALIDMEDIATYPE) << "the pin refuses a type it does not take";
  // A sample that claims a frame in a buffer of 4 bytes (the guard page after them) fails
  // without a byte past the buffer read.
  GuardedBuffer guarded(4);
  mivo_test::CHandSample lying(guarded.data(), 4, 16 * 8 * 2, 1000000, 1333333);
  ComPtr<IMemInputPin> videoIn;
  ASSERT_EQ(sink->GetPin(0)->QueryInterface(IID_IMemInputPin, videoIn.ReleaseAndGetVoidAddress()), S_OK);
  EXPECT_EQ(videoIn->Receive(&lying), E_FAIL);
  ASSERT_EQ(graph.control->Stop(), S_OK);
  // A new run, a new file: a frame short of its type fails, naming both sizes.
  ASSERT_EQ(graph.control->Run(), S_OK);
  mivo_test::SampleSpec shortFrame = frame;
  shortFrame.payload.resize(100);
  EXPECT_EQ(v->Send(shortFrame), E_FAIL);
  ASSERT_EQ(graph.control->Stop(), S_OK);
  EXPECT_NE(sink->Summary().find("'" + path + "': stream 0 (Video YUY2 16x8"), std::string::npos) << sink->Summary();
}
