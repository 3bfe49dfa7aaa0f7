// TimeOffset behind the platform's own decoder: an H.264 file ffmpeg made (tests/media/make_media.sh,
// run before this test into MIVO_MEDIA_DIR), decoded by the GStreamer splitter. Its video pin
// connects to TimeOffset as I420, and TimeOffset's output to a sink that takes only YV12: the
// splitter must end up delivering YV12, and the pictures that arrive must be the very ones the
// splitter gives that sink directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <mivo/mivo_clsids.h>

#include "media_types.h"
#include "mivo_module.h"
#include "test_sink.h"

using namespace mivo_test;

namespace {

constexpr DWORD kBound = 30000;

// {F9D8D64E-A144-47DC-8EE0-F53498372C29}: the platform's GStreamer splitter.
const CLSID kClsidGStreamerSplitter = {0xf9d8d64e, 0xa144, 0x47dc, {0x8e, 0xe0, 0xf5, 0x34, 0x98, 0x37, 0x2c, 0x29}};
// {30323449-0000-0010-8000-00AA00389B71}: 'I420', the planes of YV12 with U and V swapped.
const GUID kSubtypeI420 = {0x30323449, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::wstring MediaFile(const char* name) {
  const char* dir = getenv("MIVO_MEDIA_DIR");
  if (!dir || !*dir) return L"";
  // A Unix path: Z: under Wine.
  std::string path = "Z:" + std::string(dir) + "/" + name;
  std::wstring wide(path.begin(), path.end());
  return GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES ? L"" : wide;
}

// The splitter's first output pin that offers video, and its offered type of that subtype.
bool FindVideoType(IBaseFilter* splitter, const GUID& subtype, ComPtr<IPin>* pin, CMediaType* type) {
  ComPtr<IEnumPins> pins;
  if (FAILED(splitter->EnumPins(pins.ReleaseAndGetAddressOf()))) return false;
  ComPtr<IPin> each;
  while (pins->Next(1, each.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    each->QueryDirection(&dir);
    if (dir != PINDIR_OUTPUT) continue;
    ComPtr<IEnumMediaTypes> types;
    if (FAILED(each->EnumMediaTypes(types.ReleaseAndGetAddressOf()))) continue;
    AM_MEDIA_TYPE* mt = nullptr;
    while (types->Next(1, &mt, nullptr) == S_OK) {
      const bool found = mt->majortype == MEDIATYPE_Video && mt->subtype == subtype;
      if (found) *type = *mt;
      DeleteMediaType(mt);
      if (found) {
        *pin = each;
        return true;
      }
    }
  }
  return false;
}

GUID SubtypeOf(IPin* pin) {
  CMediaType mt;
  return pin->ConnectionMediaType(&mt) == S_OK ? mt.subtype : GUID_NULL;
}

// The picture's own bytes: the decoder pads each plane's rows to 4 bytes where biSizeImage says
// so, and leaves the padding as it finds it.
std::vector<uint8_t> Visible(const std::vector<uint8_t>& payload, const CMediaType& yv12) {
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(yv12.Format());
  const size_t w = static_cast<size_t>(vih->bmiHeader.biWidth);
  const size_t h =
      static_cast<size_t>(vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight);
  const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  const size_t stride = (w + 3) & ~size_t{3}, cstride = (cw + 3) & ~size_t{3};
  if (vih->bmiHeader.biSizeImage != stride * h + 2 * cstride * ch || payload.size() < stride * h + 2 * cstride * ch)
    return payload;
  std::vector<uint8_t> picture;
  const uint8_t* p = payload.data();
  for (size_t y = 0; y < h; ++y, p += stride) picture.insert(picture.end(), p, p + w);
  for (size_t y = 0; y < 2 * ch; ++y, p += cstride) picture.insert(picture.end(), p, p + cw);
  return picture;
}

struct Decoded {
  std::vector<ReceivedSample> samples;
  CMediaType type;  // what reached the sink
};

// The file through the splitter into a YV12-only sink, with TimeOffset between them when
// withFilter (its input connected as I420); false when the platform cannot decode the file.
bool Decode(const std::wstring& path, bool withFilter, Decoded* out) {
  Graph graph;
  EXPECT_EQ(graph.Create(), S_OK);
  ComPtr<IBaseFilter> reader, splitter, filter;
  if (FAILED(CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reader.ReleaseAndGetVoidAddress())) ||
      FAILED(CoCreateInstance(kClsidGStreamerSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              splitter.ReleaseAndGetVoidAddress()))) {
    return false;
  }
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  sink->acceptType = [](const CMediaType& mt) { return mt.subtype == MEDIASUBTYPE_YV12; };
  EXPECT_EQ(graph.Add(reader.Get(), L"file source"), S_OK);
  {
    ComPtr<IFileSourceFilter> file;
    EXPECT_EQ(reader.As(IID_IFileSourceFilter, &file), S_OK);
    EXPECT_EQ(file->Load(path.c_str(), nullptr), S_OK);
  }
  EXPECT_EQ(graph.Add(splitter.Get(), L"splitter"), S_OK);
  EXPECT_EQ(graph.Add(sink.Get(), L"sink"), S_OK);
  if (FAILED(graph.Connect(reader.Get(), splitter.Get()))) return false;
  ComPtr<IPin> video;
  CMediaType i420, yv12;
  if (!FindVideoType(splitter.Get(), kSubtypeI420, &video, &i420) ||
      !FindVideoType(splitter.Get(), MEDIASUBTYPE_YV12, &video, &yv12)) {
    return false;
  }
  if (withFilter) {
    EXPECT_EQ(CreateBesideExe(CLSID_MivoTimeOffset, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(graph.Add(filter.Get(), L"offset"), S_OK);
    ComPtr<IPin> in = FindPin(filter.Get(), PINDIR_INPUT, true);
    ComPtr<IPin> filterOut = FindPin(filter.Get(), PINDIR_OUTPUT, true);
    EXPECT_EQ(graph.graph->ConnectDirect(video.Get(), in.Get(), &i420), S_OK);
    EXPECT_EQ(SubtypeOf(in.Get()), kSubtypeI420);
    EXPECT_EQ(graph.graph->ConnectDirect(filterOut.Get(), sink->InputPin(), nullptr), S_OK);
    // One type on every pin: the splitter was asked to switch to what downstream takes.
    EXPECT_EQ(SubtypeOf(video.Get()), MEDIASUBTYPE_YV12);
    EXPECT_EQ(SubtypeOf(in.Get()), MEDIASUBTYPE_YV12);
    EXPECT_EQ(SubtypeOf(filterOut.Get()), MEDIASUBTYPE_YV12);
    CMediaType mtIn, mtOut;
    EXPECT_EQ(in->ConnectionMediaType(&mtIn), S_OK);
    EXPECT_EQ(filterOut->ConnectionMediaType(&mtOut), S_OK);
    EXPECT_TRUE(mtIn == mtOut) << "format blocks included";
  } else {
    EXPECT_EQ(graph.graph->ConnectDirect(video.Get(), sink->InputPin(), &yv12), S_OK);
  }
  EXPECT_EQ(sink->InputPin()->ConnectionMediaType(&out->type), S_OK);
  EXPECT_TRUE(SUCCEEDED(graph.control->Run()));
  EXPECT_TRUE(sink->WaitForEndOfStream(kBound)) << "the stream did not end";
  graph.control->Stop();
  out->samples = sink->Samples();
  video.Reset();  // before the graph: the splitter frees its pins when taken out
  graph.Release();
  return true;
}

}  // namespace

TEST(TimeOffsetMedia, DecoderSwitchesToTheTypeDownstreamTakesAndPicturesPassUnchanged) {
  ComInit com;
  const std::wstring path = MediaFile("h264_aac_642x362.mp4");
  if (path.empty()) GTEST_SKIP() << "no media: MIVO_MEDIA_DIR unset or without h264_aac_642x362.mp4 (ffmpeg missing?)";
  Decoded direct, through;
  if (!Decode(path, false, &direct)) GTEST_SKIP() << "the platform's splitter offers no I420 and YV12 for this file";
  ASSERT_TRUE(Decode(path, true, &through));
  EXPECT_TRUE(through.type == direct.type) << "the sink got the type it gets from the splitter directly";
  ASSERT_GT(direct.samples.size(), 0u);
  ASSERT_EQ(through.samples.size(), direct.samples.size());
  for (size_t i = 0; i < direct.samples.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(through.samples[i].start, direct.samples[i].start);
    EXPECT_EQ(through.samples[i].actualLength, direct.samples[i].actualLength);
    EXPECT_TRUE(Visible(through.samples[i].payload, direct.type) == Visible(direct.samples[i].payload, direct.type))
        << "the picture's bytes";
  }
}
