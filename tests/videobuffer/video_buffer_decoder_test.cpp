// The platform's own decoder (under Wine the GStreamer splitter, inserted by intelligent connect
// from IGraphBuilder::AddSourceFilter) into Mivo VideoBufferFilter, on lossless FFV1 clips that
// ffmpeg made at build time from known frames (video_buffer_decoder_media.sh). The decoder gives
// the frames back exactly, so every picture the filter delivers must be, byte for byte, what the
// picture routines make of the same frame with rows of no gap, whatever layout the decoder
// chose: at 642, 854 and 1366 wide it pads each plane's rows to 4 bytes. Without ffmpeg or
// without a decoder for the clips the test says so and skips.
#include "video_buffer_test_fixture.h"

#include <dvdmedia.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "counting_grabber.h"

using namespace mivo_test;

namespace {

constexpr int kClipFrames = 6;
constexpr REFERENCE_TIME k30fps = 333333;

// The clips' folder, a Unix path handed over by the test's environment, as Wine sees it.
std::wstring ClipPath(const std::string& name) {
  const char* dir = std::getenv("MIVO_VIDEO_CLIPS");
  std::string path = std::string("Z:") + (dir ? dir : "") + "/" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return std::wstring(path.begin(), path.end());
}

std::vector<uint8_t> ReadAll(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Frame k of a raw I420 clip as YV12 (V before U), rows of no gap.
std::vector<uint8_t> Yv12Frame(const std::vector<uint8_t>& i420, int w, int h, int k) {
  const size_t luma = static_cast<size_t>(w) * h, chroma = luma / 4;
  const uint8_t* y = i420.data() + k * (luma + 2 * chroma);
  std::vector<uint8_t> out(y, y + luma);
  out.insert(out.end(), y + luma + chroma, y + luma + 2 * chroma);  // V
  out.insert(out.end(), y + luma, y + luma + chroma);               // U
  return out;
}

// Whether the platform can play the clip at all: into its own Null Renderer.
bool PlatformDecodes(const std::wstring& path) {
  Graph graph;
  if (graph.Create() != S_OK) return false;
  ComPtr<IBaseFilter> source, renderer;
  if (graph.graph->AddSourceFilter(path.c_str(), L"source", source.ReleaseAndGetAddressOf()) != S_OK) return false;
  if (CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                       renderer.ReleaseAndGetVoidAddress()) != S_OK ||
      graph.Add(renderer.Get(), L"null renderer") != S_OK)
    return false;
  ComPtr<IPin> out = FindPin(source.Get(), PINDIR_OUTPUT), in = FindPin(renderer.Get(), PINDIR_INPUT);
  const bool connected = out && in && graph.graph->Connect(out.Get(), in.Get()) == S_OK;
  graph.Release();
  return connected;
}

std::string Describe(const AM_MEDIA_TYPE& mt) {
  const BITMAPINFOHEADER* h = nullptr;
  const RECT* rc = nullptr;
  if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    h = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader;
    rc = &reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat)->rcSource;
  } else if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2)) {
    h = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->bmiHeader;
    rc = &reinterpret_cast<const VIDEOINFOHEADER2*>(mt.pbFormat)->rcSource;
  }
  if (!h) return "no video header";
  char text[160];
  snprintf(text, sizeof text, "%.4s %s, biWidth %ld, biHeight %ld, biSizeImage %lu, rcSource %ld,%ld,%ld,%ld",
           reinterpret_cast<const char*>(&mt.subtype.Data1),
           mt.formattype == FORMAT_VideoInfo2 ? "VIDEOINFOHEADER2" : "VIDEOINFOHEADER", h->biWidth, h->biHeight,
           h->biSizeImage, rc->left, rc->top, rc->right, rc->bottom);
  return text;
}

struct Clip {
  const char* name;
  int width, height;
};

TEST(VideoBufferDecoder, ThePlatformsDecodedPicturesComeOutExact) {
  const Clip kClips[] = {{"642x362", 642, 362}, {"854x480", 854, 480}, {"1366x768", 1366, 768}};
  ComInit com;
  for (const Clip& c : kClips) {
    SCOPED_TRACE(c.name);
    const std::wstring clip = ClipPath(std::string(c.name) + ".mkv");
    const std::vector<uint8_t> raw = ReadAll(ClipPath(std::string(c.name) + ".yuv"));
    if (raw.empty()) GTEST_SKIP() << "no clips (ffmpeg not installed when the build made them)";
    ASSERT_EQ(raw.size(), static_cast<size_t>(c.width) * c.height * 3 / 2 * kClipFrames);
    if (!PlatformDecodes(clip)) GTEST_SKIP() << "the platform has no decoder for FFV1 in Matroska";

    Graph graph;
    ASSERT_EQ(graph.Create(), S_OK);
    ComPtr<IBaseFilter> source, filter;
    ASSERT_EQ(graph.graph->AddSourceFilter(clip.c_str(), L"source", source.ReleaseAndGetAddressOf()), S_OK);
    ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    ASSERT_EQ(graph.Add(filter.Get(), L"video buffer"), S_OK);
    auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    ASSERT_EQ(graph.Add(sink->Filter(), L"sink"), S_OK);
    ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
    ASSERT_EQ(graph.graph->Connect(FindPin(source.Get(), PINDIR_OUTPUT).Get(), input.Get()), S_OK);
    ASSERT_EQ(graph.Connect(filter.Get(), sink->Filter()), S_OK);
    AM_MEDIA_TYPE mt = {};
    ASSERT_EQ(input->ConnectionMediaType(&mt), S_OK);
    const std::string type = Describe(mt);
    printf("%s: the decoder connected with %s\n", c.name, type.c_str());
    const bool yv12 = mt.subtype == MEDIASUBTYPE_YV12;
    FreeMediaType(mt);
    // Exactness needs the decoder's own 4:2:0 planes; YUY2 would be its conversion of them.
    ASSERT_TRUE(yv12) << type;

    ASSERT_EQ(graph.mediaFilter->SetSyncSource(nullptr), S_OK);  // as fast as the filters go
    ASSERT_EQ(graph.control->Run(), S_OK);
    ASSERT_TRUE(sink->WaitForEndOfStream(kWaitMs)) << "no end of stream";
    graph.control->Stop();
    const auto samples = sink->Samples();
    // 30 fps to 15: frames 0, 1, 2, then every second.
    std::vector<int> delivered;
    for (const auto& s : samples) {
      const int k = static_cast<int>((s.start + k30fps / 2) / k30fps);
      delivered.push_back(k);
      ASSERT_TRUE(k >= 0 && k < kClipFrames) << s.start;
      EXPECT_TRUE(s.payload ==
                  ExpectedOutput(MEDIASUBTYPE_YV12, c.width, c.height, Yv12Frame(raw, c.width, c.height, k)))
          << "frame " << k << " is not the decoded picture";
    }
    EXPECT_EQ(delivered, (std::vector<int>{0, 1, 2, 4}));
    graph.Release();
  }
}

}  // namespace
