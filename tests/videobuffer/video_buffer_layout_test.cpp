// Mivo VideoBufferFilter reading pictures as decoders lay them out, from our source with exactly
// the types the platform's decoder offers: YV12 whose rows are padded to 4 bytes in each plane
// while biWidth keeps the picture's width (642, 854, 1366 wide: chroma 321, 427, 683), biWidth
// as the stride with rcSource the picture, VIDEOINFOHEADER2, a stride changed by an attached
// type, and layouts no type explains, refused. Each output picture must be, byte for byte, what
// the routines make of the same picture with rows of no gap.
#include "video_buffer_test_fixture.h"

#include <dvdmedia.h>

#include <iterator>
#include <string>

using namespace mivo_test;

namespace {

constexpr REFERENCE_TIME k30fps = 333333;

int RoundUpTo4(int n) { return (n + 3) / 4 * 4; }

// How the sample's rows lie: rows of rowPixels (biWidth), rows of them (biHeight); each plane's
// rows padded to 4 bytes or not; the picture at source (empty: all of it).
struct Layout {
  GUID subtype;
  int rowPixels, rows;
  bool padded;
  RECT source;
  bool info2;  // a VIDEOINFOHEADER2 block

  bool Planar() const { return subtype == MEDIASUBTYPE_YV12; }
  bool Whole() const { return source.right <= source.left || source.bottom <= source.top; }
  int Width() const { return Whole() ? rowPixels : source.right - source.left; }
  int Height() const { return Whole() ? rows : source.bottom - source.top; }
  int Left() const { return Whole() ? 0 : source.left; }
  int Top() const { return Whole() ? 0 : source.top; }
  int LumaStride() const { return Planar() ? (padded ? RoundUpTo4(rowPixels) : rowPixels) : 2 * rowPixels; }
  int ChromaStride() const { return padded ? RoundUpTo4(rowPixels / 2) : rowPixels / 2; }
  size_t Bytes() const {
    return Planar() ? static_cast<size_t>(LumaStride()) * rows + 2 * static_cast<size_t>(ChromaStride()) * (rows / 2)
                    : static_cast<size_t>(LumaStride()) * rows;
  }
};

// The type a decoder offers for such samples; biSizeImage as given (by default the layout's).
CMediaType TypeOf(const Layout& l, DWORD sizeImage = ~0u) {
  const CMediaType plain = VideoType(l.subtype, l.rowPixels, l.rows, k30fps);
  BITMAPINFOHEADER header = reinterpret_cast<const VIDEOINFOHEADER*>(plain.pbFormat)->bmiHeader;
  header.biSizeImage = sizeImage == ~0u ? static_cast<DWORD>(l.Bytes()) : sizeImage;
  CMediaType mt(plain);
  mt.SetSampleSize(header.biSizeImage);
  if (!l.info2) {
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
    vih->bmiHeader = header;
    vih->rcSource = l.source;
    return mt;
  }
  mt.SetFormatType(&FORMAT_VideoInfo2);
  auto* vih2 = reinterpret_cast<VIDEOINFOHEADER2*>(mt.ReallocFormatBuffer(sizeof(VIDEOINFOHEADER2)));
  memset(vih2, 0, sizeof(VIDEOINFOHEADER2));
  vih2->rcSource = l.source;
  vih2->AvgTimePerFrame = k30fps;
  vih2->dwPictAspectRatioX = 16;
  vih2->dwPictAspectRatioY = 9;
  vih2->bmiHeader = header;
  return mt;
}

// A sample holding picture (Width x Height, rows with no gap) where the layout puts it; every
// other byte (padding, rows and columns outside the picture) a pattern of its own.
std::vector<uint8_t> LayOut(const Layout& l, const std::vector<uint8_t>& picture) {
  std::vector<uint8_t> sample = PatternFrame(l.Bytes(), 977);
  const int w = l.Width(), h = l.Height();
  auto place = [&](size_t planeStart, int stride, const uint8_t* rowsFrom, int rowBytes, int rowCount, int left,
                   int top) {
    for (int r = 0; r < rowCount; ++r)
      memcpy(&sample[planeStart + static_cast<size_t>(top + r) * stride + left], rowsFrom + r * rowBytes, rowBytes);
  };
  if (!l.Planar()) {
    place(0, l.LumaStride(), picture.data(), 2 * w, h, 2 * l.Left(), l.Top());
    return sample;
  }
  const size_t v = static_cast<size_t>(l.LumaStride()) * l.rows;
  const size_t u = v + static_cast<size_t>(l.ChromaStride()) * (l.rows / 2);
  const uint8_t* pv = picture.data() + w * h;
  const uint8_t* pu = pv + (w / 2) * (h / 2);
  place(0, l.LumaStride(), picture.data(), w, h, l.Left(), l.Top());
  place(v, l.ChromaStride(), pv, w / 2, h / 2, l.Left() / 2, l.Top() / 2);
  place(u, l.ChromaStride(), pu, w / 2, h / 2, l.Left() / 2, l.Top() / 2);
  return sample;
}

const RECT kWhole = {0, 0, 0, 0};

struct LayoutCase {
  const char* name;
  Layout layout;
};

const LayoutCase kLayouts[] = {
    {"YV12 642x362, rows of 644 and 324, biSizeImage 350416", {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, false}},
    {"YV12 854x480, chroma 427 in 428", {MEDIASUBTYPE_YV12, 854, 480, true, kWhole, false}},
    {"YV12 1366x768, rows of 1368 and 684", {MEDIASUBTYPE_YV12, 1366, 768, true, kWhole, false}},
    {"YV12 642x362 with no gap", {MEDIASUBTYPE_YV12, 642, 362, false, kWhole, false}},
    {"YV12 rows of 704, rcSource 640x480", {MEDIASUBTYPE_YV12, 704, 480, false, {0, 0, 640, 480}, false}},
    {"YV12 rows of 720, rcSource 704x572 at 8,2", {MEDIASUBTYPE_YV12, 720, 576, false, {8, 2, 712, 574}, false}},
    {"YUY2 rows of 656 pixels, rcSource 642x362", {MEDIASUBTYPE_YUY2, 656, 362, false, {0, 0, 642, 362}, false}},
    {"UYVY rows of 176, rcSource 160x120 at 8,12", {MEDIASUBTYPE_UYVY, 176, 144, false, {8, 12, 168, 132}, false}},
    {"VIDEOINFOHEADER2 YV12 642x362 padded", {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, true}},
    {"VIDEOINFOHEADER2 YUY2 rows of 1920, rcSource 1916x1080",
     {MEDIASUBTYPE_YUY2, 1920, 1080, false, {0, 0, 1916, 1080}, true}},
};

TEST(VideoBufferLayout, PicturesAreReadAsTheirTypeLaysThemOut) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    const Layout& l = c.layout;
    VideoBufferGraph g(TypeOf(l), static_cast<long>(l.Bytes()));
    ASSERT_TRUE(g.connected);
    g.Run();
    std::vector<std::vector<uint8_t>> pictures;
    for (int k = 0; k < 3; ++k) {
      pictures.push_back(PatternFrame(InputBytes(l.subtype, l.Width(), l.Height()), k));
      ASSERT_EQ(g.SendFrame(LayOut(l, pictures.back()), k * k30fps, k30fps), S_OK) << k;
    }
    const auto samples = g.Finish();
    ASSERT_EQ(samples.size(), 3u);  // 30 fps to 15: frames 0, 1 and 2 all go out
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(samples[k].start, k * k30fps);
      EXPECT_TRUE(samples[k].payload == ExpectedOutput(l.subtype, l.Width(), l.Height(), pictures[k]))
          << "frame " << k << " is not the picture its rows hold";
    }
  }
}

// A sample of the bytes an unpadded picture has, under a type whose rows are padded: it cannot
// hold the picture, so it is not read, and not delivered.
TEST(VideoBufferLayout, ASampleShorterThanItsLayoutIsNotDelivered) {
  const Layout l = {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, false};
  VideoBufferGraph g(TypeOf(l), static_cast<long>(l.Bytes()));
  ASSERT_TRUE(g.connected);
  g.Run();
  const std::vector<uint8_t> picture = PatternFrame(348606, 1);
  std::vector<uint8_t> sample = LayOut(l, picture);
  EXPECT_EQ(g.SendFrame(picture, 0, k30fps), S_OK);  // 348606 bytes against 350416
  sample.pop_back();
  EXPECT_EQ(g.SendFrame(sample, k30fps, k30fps), S_OK);
  sample.push_back(0);
  EXPECT_EQ(g.SendFrame(sample, 2 * k30fps, k30fps), S_OK);
  const auto samples = g.Finish();
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(samples[0].start, 2 * k30fps);
}

// A decoder changing its stride in the stream (a dynamic format change): the frames from the
// one carrying the new type on are read with the new rows, and the buffers follow.
TEST(VideoBufferLayout, AnAttachedTypeChangesTheStrideFromItsSampleOn) {
  struct Step {
    Layout layout;
    bool attach;
  };
  const Layout plain = {MEDIASUBTYPE_YV12, 642, 362, false, kWhole, false};
  const Layout padded = {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, false};
  const Layout wide = {MEDIASUBTYPE_YV12, 704, 480, false, {0, 0, 640, 480}, true};
  const Layout packed = {MEDIASUBTYPE_YUY2, 1920, 1080, false, {0, 0, 1916, 1080}, false};
  const Step steps[] = {{plain, false}, {plain, false}, {padded, true},  {padded, false}, {padded, false}, {wide, true},
                        {wide, false},  {packed, true}, {packed, false}, {plain, true},   {plain, false}};
  VideoBufferGraph g(TypeOf(plain), static_cast<long>(packed.Bytes()));
  ASSERT_TRUE(g.connected);
  g.Run();
  std::vector<std::vector<uint8_t>> pictures;
  for (size_t k = 0; k < std::size(steps); ++k) {
    const Layout& l = steps[k].layout;
    const CMediaType attached = TypeOf(l);
    pictures.push_back(PatternFrame(InputBytes(l.subtype, l.Width(), l.Height()), static_cast<int>(k)));
    ASSERT_EQ(g.SendFrame(LayOut(l, pictures.back()), k * k30fps, k30fps, steps[k].attach ? &attached : nullptr), S_OK)
        << k;
  }
  const auto samples = g.Finish();
  const int kept[] = {0, 1, 2, 4, 6, 8, 10};  // 30 fps to 15
  ASSERT_EQ(samples.size(), std::size(kept));
  for (size_t i = 0; i < std::size(kept); ++i) {
    const Layout& l = steps[kept[i]].layout;
    EXPECT_EQ(samples[i].start, kept[i] * k30fps);
    EXPECT_TRUE(samples[i].payload == ExpectedOutput(l.subtype, l.Width(), l.Height(), pictures[kept[i]]))
        << "frame " << kept[i];
  }
}

// What the block cannot explain is refused at connection, so a decoder's next type is tried;
// never read sheared.
TEST(VideoBufferLayout, LayoutsNoTypeExplainsAreRefused) {
  ComInit com;
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
  ASSERT_TRUE(input);
  const Layout padded = {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, false};
  const Layout padded2 = {MEDIASUBTYPE_YV12, 642, 362, true, kWhole, true};
  CMediaType shortInfo2 = TypeOf(padded2);
  shortInfo2.cbFormat = sizeof(VIDEOINFOHEADER2) - 1;
  CMediaType fieldPerSample = TypeOf(padded2);
  reinterpret_cast<VIDEOINFOHEADER2*>(fieldPerSample.pbFormat)->dwInterlaceFlags =
      AMINTERLACE_IsInterlaced | AMINTERLACE_1FieldPerSample;
  CMediaType interlacedFrames = TypeOf(padded2);
  reinterpret_cast<VIDEOINFOHEADER2*>(interlacedFrames.pbFormat)->dwInterlaceFlags = AMINTERLACE_IsInterlaced;
  struct {
    const char* name;
    CMediaType type;
    bool accepted;
  } cases[] = {
      {"padded rows, biSizeImage 350416", TypeOf(padded), true},
      {"no gap, biSizeImage 348606", TypeOf(padded, 348606), true},
      {"biSizeImage not stated", TypeOf(padded, 0), true},
      {"biSizeImage matching neither", TypeOf(padded, 349000), false},
      {"biSizeImage too small for the picture", TypeOf(padded, 300000), false},
      {"biSizeImage a row larger", TypeOf(padded, 350416 + 644), false},
      {"YUY2 biSizeImage matching neither", TypeOf({MEDIASUBTYPE_YUY2, 642, 362, false, kWhole, false}, 466000), false},
      {"rcSource wider than biWidth", TypeOf({MEDIASUBTYPE_YV12, 640, 480, false, {0, 0, 642, 480}, false}), false},
      {"rcSource below the rows", TypeOf({MEDIASUBTYPE_YV12, 640, 480, false, {0, 4, 640, 484}, false}), false},
      {"rcSource at an odd left", TypeOf({MEDIASUBTYPE_YV12, 704, 480, false, {1, 0, 641, 480}, false}), false},
      {"rcSource of an odd width", TypeOf({MEDIASUBTYPE_YUY2, 704, 480, false, {0, 0, 641, 480}, false}), false},
      {"VIDEOINFOHEADER2", TypeOf(padded2), true},
      {"VIDEOINFOHEADER2, interlaced frames", interlacedFrames, true},
      {"VIDEOINFOHEADER2, one field per sample", fieldPerSample, false},
      {"VIDEOINFOHEADER2 block a byte short", shortInfo2, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(input->QueryAccept(&c.type) == S_OK, c.accepted);
  }
  input.Reset();
  filter.Reset();

  // Offered only a type it refuses, the filter does not connect.
  const CMediaType refused = TypeOf(padded, 349000);
  auto source = ComPtr<CTestSource>::Adopt(CTestSource::Create(refused, 4, static_cast<long>(padded.Bytes())));
  auto sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
  ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  Graph graph;
  ASSERT_EQ(graph.Create(), S_OK);
  EXPECT_NE(graph.AddChain(source.Get(), filter.Get(), L"video buffer", sink.Get(), &refused), S_OK);
  graph.Release();
}

}  // namespace
