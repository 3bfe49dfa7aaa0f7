// Mivo VideoBufferFilter between our source and sink: pacing, pictures byte for byte against the
// picture routines, the median, the copy switch, type changes, untimed samples, negotiation.
#include "video_buffer_test_fixture.h"

#include <string>

using namespace mivo_test;

namespace {

// Frame times are in units of 100 ns: 333333 is a thirtieth of a second, 1333333 is two
// fifteenths.
constexpr REFERENCE_TIME k30fps = 333333, k7_5fps = 1333333;

// One stream to send and the deliveries it must give. The length of copies is also the number of
// frames sent.
struct StreamCase {
  const char* name;
  GUID subtype;
  int width, height;
  REFERENCE_TIME spacing;
  std::vector<int> copies;  // per input frame
};

// Eleven frames in, seven out: 0, 1, 2, 4, 6, 8 and 10. An output period of 666666 spans two input
// frames of 333333, so from frame 2 on every second one is kept.
const std::vector<int> k30To15 = {1, 1, 1, 0, 1, 0, 1, 0, 1, 0, 1};

// The 7.5 fps stream runs at half the output rate, so its six frames give ten samples. The 160 x
// 120 frames take 38400 bytes, less than the 115200 of an output picture, so an output buffer
// sized like the input's would be too small.
const StreamCase kStreamCases[] = {
    {"YUY2 320x240 at 30 fps: frames 0, 1, 2, then every second", MEDIASUBTYPE_YUY2, 320, 240, k30fps, k30To15},
    {"YV12 640x480: scaled", MEDIASUBTYPE_YV12, 640, 480, k30fps, k30To15},
    {"YV12 320x240: copied unscaled", MEDIASUBTYPE_YV12, 320, 240, k30fps, k30To15},
    {"UYVY 176x144 at 7.5 fps: the first two once, every later one twice",
     MEDIASUBTYPE_UYVY,
     176,
     144,
     k7_5fps,
     {1, 1, 2, 2, 2, 2}},
    {"YUY2 160x120: upstream buffers of 38400 bytes, output buffers of whole frames",
     MEDIASUBTYPE_YUY2,
     160,
     120,
     k30fps,
     {1, 1, 1, 0, 1}},
    {"YUY2 320x-240: a top-down header is the same top-down picture",
     MEDIASUBTYPE_YUY2,
     320,
     -240,
     k30fps,
     {1, 1, 1, 0, 1}},
    {"YUY2 1920x1080", MEDIASUBTYPE_YUY2, 1920, 1080, k30fps, {1, 1, 1, 0, 1}},
};

// The whole stream is sent first and compared afterwards. One index i runs on through the samples
// while the outer loop walks the input frames, so a missing or misplaced copy is reported against
// the frame it should have come from.
TEST(VideoBufferFilter, DeliversEveryPacedFrameAsTheRoutinesPictureWithTheInputsTimes) {
  for (const StreamCase& c : kStreamCases) {
    SCOPED_TRACE(c.name);
    VideoBufferGraph g(c.subtype, c.width, c.height, c.spacing);
    ASSERT_TRUE(g.connected);
    g.Run();
    std::vector<std::vector<uint8_t>> inputs;
    for (size_t k = 0; k < c.copies.size(); ++k) {
      inputs.push_back(PatternFrame(InputBytes(c.subtype, c.width, c.height), static_cast<int>(k)));
      ASSERT_EQ(g.SendFrame(inputs.back(), static_cast<REFERENCE_TIME>(k) * c.spacing, c.spacing), S_OK);
    }
    const auto samples = g.Finish();
    size_t i = 0;
    for (size_t k = 0; k < c.copies.size(); ++k) {
      const std::vector<uint8_t> expected = ExpectedOutput(c.subtype, c.width, c.height, inputs[k]);
      for (int copy = 0; copy < c.copies[k]; ++copy, ++i) {
        SCOPED_TRACE("input frame " + std::to_string(k) + " copy " + std::to_string(copy));
        // Ends the test when too few samples arrived, before samples[i] is read past the end.
        ASSERT_LT(i, samples.size());
        EXPECT_EQ(samples[i].timeResult, S_OK);
        // A repeated frame keeps the input's own times in each copy; they are not spread over the
        // output periods. At 7.5 fps both copies of frame 2 run from 2666666 to 3999999.
        EXPECT_EQ(samples[i].start, static_cast<REFERENCE_TIME>(k) * c.spacing);
        EXPECT_EQ(samples[i].stop, static_cast<REFERENCE_TIME>(k + 1) * c.spacing);
        EXPECT_EQ(samples[i].actualLength, static_cast<long>(kOutBytes));
        EXPECT_GE(samples[i].bufferSize, static_cast<long>(kOutBytes));
        EXPECT_FALSE(samples[i].hasType);
        EXPECT_TRUE(samples[i].payload == expected) << "picture differs from the routines' result";
      }
    }
    // Here i is the sum of copies, so a larger size means surplus samples at the end.
    EXPECT_EQ(samples.size(), i);
  }
}

// YV12 at 320 x 240 already has the output's format and size, so the median is the step left to
// change a byte. The pacer keeps frames 0 and 1, hence two samples.
TEST(VideoBufferFilter, MedianKeepsFlatGreyRemovesAnIsolatedBrightPixelAndLeavesChroma) {
  VideoBufferGraph g(MEDIASUBTYPE_YV12, 320, 240, k30fps);
  ASSERT_TRUE(g.connected);
  g.Run();
  std::vector<uint8_t> grey(kOutBytes, 128);
  std::vector<uint8_t> spot(kOutBytes, 16);
  // Row 100, column 100 of the luma plane. Its 3 x 3 window holds eight values of 16 and one of
  // 235, so the fifth of the nine in order is 16.
  spot[100 * 320 + 100] = 235;
  for (size_t i = 76800; i < kOutBytes; ++i) spot[i] = static_cast<uint8_t>(i * 7);
  // The plane is 160 bytes wide, so this is byte 84850, where the pattern had 30. Its neighbours
  // are 183, 190, 197, 23, 37, 119, 126 and 133; a median over the window would give 133 in place
  // of 255, so a filtered chroma plane fails the comparison.
  spot[76800 + 50 * 160 + 50] = 255;  // an isolated chroma spike stays: chroma is not filtered
  ASSERT_EQ(g.SendFrame(grey, 0, k30fps), S_OK);
  ASSERT_EQ(g.SendFrame(spot, k30fps, k30fps), S_OK);
  const auto samples = g.Finish();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_TRUE(samples[0].payload == grey);
  std::vector<uint8_t> expected(spot);
  expected[100 * 320 + 100] = 16;
  EXPECT_TRUE(samples[1].payload == expected);
}

TEST(VideoBufferFilter, CopySwitchZeroDropsEverySampleMediaOrNot) {
  VideoBufferGraph g(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  ASSERT_TRUE(g.connected);
  ASSERT_EQ(g.control->SetCopyBuffer(0), S_OK);
  g.Run();
  // A dropped frame is still answered with S_OK, so upstream sees no error. 153600 is 320 * 240 at
  // 2 bytes a pixel.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(g.SendFrame(PatternFrame(153600, k), k * k30fps, k30fps), S_OK);
  SampleSpec control;
  control.payload = std::vector<uint8_t>(16, 1);
  // This stream id marks the sample as something other than media; the switch must hold it back
  // too.
  control.streamId = AM_STREAM_CONTROL;
  EXPECT_EQ(g.source->Send(control), S_OK);
  EXPECT_TRUE(g.Finish().empty());

  // Any other value lets the stream through.
  LONG copy = 0;
  ASSERT_EQ(g.control->SetCopyBuffer(5), S_OK);
  ASSERT_EQ(g.control->GetCopyBuffer(&copy), S_OK);
  EXPECT_EQ(copy, 5);
  EXPECT_EQ(g.SendFrame(PatternFrame(153600, 9), 0, k30fps), S_OK);
  EXPECT_TRUE(g.sink->WaitForSamples(1, kWaitMs));
}

// The type arrives on a frame the pacer drops: the frames after it must still be read as the
// new, larger picture, and the buffers grow for it.
TEST(VideoBufferFilter, TypeAttachedToADroppedFrameDescribesTheFramesAfterIt) {
  // The last argument is the size of a 640 x 480 YUY2 frame, 614400 bytes, the largest this test
  // sends, although the connection starts at 320 x 240.
  VideoBufferGraph g(MEDIASUBTYPE_YUY2, 320, 240, k30fps, 640 * 480 * 2);
  ASSERT_TRUE(g.connected);
  g.Run();
  const CMediaType larger = VideoType(MEDIASUBTYPE_YUY2, 640, 480, k30fps);
  std::vector<std::vector<uint8_t>> inputs;
  for (int k = 0; k < 7; ++k) {
    const bool big = k >= 3;
    inputs.push_back(PatternFrame(big ? 614400 : 153600, k));
    // Only frame 3 carries the type. Frames 4 to 6 are sent without one, so their size must be
    // remembered from a frame that was itself never delivered.
    ASSERT_EQ(g.SendFrame(inputs.back(), k * k30fps, k30fps, k == 3 ? &larger : nullptr), S_OK) << k;
  }
  const auto samples = g.Finish();
  const int kept[] = {0, 1, 2, 4, 6};  // frame 3, carrying the type, is dropped
  ASSERT_EQ(samples.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(kept[i]);
    const bool big = kept[i] >= 3;
    EXPECT_EQ(samples[i].start, kept[i] * k30fps);
    EXPECT_TRUE(samples[i].payload ==
                ExpectedOutput(MEDIASUBTYPE_YUY2, big ? 640 : 320, big ? 480 : 240, inputs[kept[i]]));
  }
}

// The timed frames are at 0, 1 and 2 periods, with untimed samples before and between them. Had
// the pacer counted those, the later frames would fall on other places in its schedule.
TEST(VideoBufferFilter, UntimedSamplesAreNeverDeliveredAndLeaveThePacerAlone) {
  VideoBufferGraph g(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  ASSERT_TRUE(g.connected);
  g.Run();
  SampleSpec untimed;
  untimed.payload = PatternFrame(153600, 1);
  untimed.hasTime = false;
  EXPECT_EQ(g.source->Send(untimed), VFW_E_SAMPLE_TIME_NOT_SET);  // before the pacer starts
  EXPECT_EQ(g.SendFrame(PatternFrame(153600, 2), 0, k30fps), S_OK);
  EXPECT_EQ(g.source->Send(untimed), VFW_E_SAMPLE_TIME_NOT_SET);  // after
  EXPECT_EQ(g.SendFrame(PatternFrame(153600, 3), k30fps, k30fps), S_OK);
  EXPECT_EQ(g.SendFrame(PatternFrame(153600, 4), 2 * k30fps, k30fps), S_OK);
  SampleSpec startOnly;
  startOnly.payload = PatternFrame(153600, 5);
  startOnly.start = 3 * k30fps;
  startOnly.hasStop = false;
  // A start without a stop is enough for the pacer: this sample stands in the place of frame 3,
  // which a 30 fps stream loses. The success code about the missing stop time still reaches the
  // sender.
  EXPECT_EQ(g.source->Send(startOnly), VFW_S_NO_STOP_TIME);  // dropped by the pacer
  const auto samples = g.Finish();
  ASSERT_EQ(samples.size(), 3u);  // the schedule of 0, 1, 2 then drop, as if the untimed ones never came
  for (int i = 0; i < 3; ++i) EXPECT_EQ(samples[i].start, i * k30fps);
}

// Takes the type by value, so the caller's type keeps its header. The format block must hold a
// VIDEOINFOHEADER. Subtype, sample size and biSizeImage stay as they were, which lets a case set a
// compression that contradicts the subtype.
CMediaType WithHeader(CMediaType mt, LONG width, LONG height, DWORD compression) {
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biCompression = compression;
  return mt;
}

TEST(VideoBufferFilter, InputTypesAreThoseThePictureRoutinesCanServe) {
  ComInit com;
  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  ComPtr<IPin> input = FindPin(filter.Get(), PINDIR_INPUT);
  ASSERT_TRUE(input);

  const CMediaType yuy2 = VideoType(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  CMediaType info2(yuy2);
  // Only the format GUID changes; the block behind it is still a VIDEOINFOHEADER.
  info2.SetFormatType(&FORMAT_VideoInfo2);
  CMediaType shortBlock(yuy2);
  // One byte less than the 88 of a whole VIDEOINFOHEADER.
  shortBlock.cbFormat = 87;
  CMediaType noBlock(yuy2);
  noBlock.cbFormat = 0;
  CMediaType audio(yuy2);
  audio.SetType(&MEDIATYPE_Audio);
  CMediaType rgb = VideoType(MEDIASUBTYPE_RGB24, 320, 240, k30fps);
  // Most refused rows change one property of the accepted 320 x 240 type, so the refusal points at
  // that property. 65540 is even, so parity is not what rules it out. 32768 * 32768 * 2 is
  // 2147483648, one more than a signed 32-bit length can hold.
  struct {
    const char* name;
    CMediaType type;
    bool accepted;
  } cases[] = {
      {"YUY2 320x240", yuy2, true},
      {"UYVY 720x576", VideoType(MEDIASUBTYPE_UYVY, 720, 576, k30fps), true},
      {"YV12 2x2", VideoType(MEDIASUBTYPE_YV12, 2, 2, k30fps), true},
      {"YUY2 top-down", WithHeader(yuy2, 320, -240, yuy2.subtype.Data1), true},
      {"RGB24", rgb, false},
      {"audio major type", audio, false},
      {"VIDEOINFOHEADER2 block", info2, false},
      {"block of 87 bytes", shortBlock, false},
      {"no block", noBlock, false},
      {"odd width", WithHeader(yuy2, 321, 240, yuy2.subtype.Data1), false},
      {"odd height", WithHeader(yuy2, 320, 241, yuy2.subtype.Data1), false},
      {"zero width", WithHeader(yuy2, 0, 240, yuy2.subtype.Data1), false},
      {"negative width", WithHeader(yuy2, -320, 240, yuy2.subtype.Data1), false},
      {"wider than the scaler takes", WithHeader(yuy2, 65540, 2, yuy2.subtype.Data1), false},
      {"packed frame beyond 32 bits", WithHeader(yuy2, 32768, 32768, yuy2.subtype.Data1), false},
      {"compression none of the three", WithHeader(yuy2, 320, 240, BI_RGB), false},
      {"compression of another subtype", WithHeader(yuy2, 320, 240, MEDIASUBTYPE_UYVY.Data1), false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared with S_OK because QueryAccept refuses with S_FALSE, which SUCCEEDED would count as
    // acceptance.
    EXPECT_EQ(input->QueryAccept(&c.type) == S_OK, c.accepted);
  }
  input.Reset();
  filter.Reset();
}

// The input is 640 x 480, yet the type offered is 320 x 240 YV12: the output type does not follow
// the input's size.
TEST(VideoBufferFilter, OfferedOutputTypeAndCheckTransform) {
  VideoBufferGraph g(MEDIASUBTYPE_YUY2, 640, 480, k30fps);
  ASSERT_TRUE(g.connected);
  ComPtr<IPin> output;
  ASSERT_EQ(g.filter->FindPin(L"Output", output.ReleaseAndGetAddressOf()), S_OK);
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(output->EnumMediaTypes(types.ReleaseAndGetAddressOf()), S_OK);
  AM_MEDIA_TYPE* offered[2] = {};
  ULONG fetched = 0;
  // Asking for two and getting S_FALSE with one fetched shows that a single type is offered.
  EXPECT_EQ(types->Next(2, offered, &fetched), S_FALSE);
  types.Reset();
  ASSERT_EQ(fetched, 1u);
  const AM_MEDIA_TYPE& mt = *offered[0];
  EXPECT_TRUE(mt.majortype == MEDIATYPE_Video && mt.subtype == MEDIASUBTYPE_YV12 && mt.formattype == FORMAT_VideoInfo);
  EXPECT_TRUE(mt.bFixedSizeSamples);
  EXPECT_FALSE(mt.bTemporalCompression);
  EXPECT_EQ(mt.lSampleSize, 115200u);
  ASSERT_EQ(mt.cbFormat, 88u);
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
  EXPECT_EQ(vih->AvgTimePerFrame, 666666);
  EXPECT_EQ(vih->rcSource.right, 320);
  EXPECT_EQ(vih->rcTarget.bottom, 240);
  EXPECT_EQ(vih->dwBitRate, 0u);
  EXPECT_EQ(vih->bmiHeader.biSize, 40u);
  EXPECT_EQ(vih->bmiHeader.biWidth, 320);
  EXPECT_EQ(vih->bmiHeader.biHeight, 240);
  EXPECT_EQ(vih->bmiHeader.biPlanes, 3);
  EXPECT_EQ(vih->bmiHeader.biBitCount, 12);
  EXPECT_EQ(vih->bmiHeader.biCompression, MEDIASUBTYPE_YV12.Data1);
  EXPECT_EQ(vih->bmiHeader.biSizeImage, 115200u);

  const CMediaType good(*offered[0]);
  CMediaType info2(good);
  info2.SetFormatType(&FORMAT_VideoInfo2);
  CMediaType shortBlock(good);
  // The bitmap header begins at byte 48, so 60 bytes end after biHeight and cut off the planes,
  // bit count and compression.
  shortBlock.cbFormat = 60;
  CMediaType yuy2(good);
  yuy2.SetSubtype(&MEDIASUBTYPE_YUY2);
  struct {
    const char* name;
    CMediaType type;
    // Unlike the input pin, the output refuses a negative height. It also refuses a width widened
    // to a stride, so output rows have no gap.
    bool accepted;
  } cases[] = {
      {"the offered type", good, true},
      {"biHeight -240", WithHeader(good, 320, -240, MEDIASUBTYPE_YV12.Data1), false},
      {"a 384 stride as width", WithHeader(good, 384, 240, MEDIASUBTYPE_YV12.Data1), false},
      {"compression not YV12", WithHeader(good, 320, 240, 0x30323449u), false},
      {"subtype YUY2", yuy2, false},
      {"VIDEOINFOHEADER2", info2, false},
      {"block too short to hold the header", shortBlock, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(output->QueryAccept(&c.type) == S_OK, c.accepted);
  }
  // Only the first entry was filled in. The copies made from it own their format blocks, so it can
  // be freed here.
  DeleteMediaType(offered[0]);
}

TEST(VideoBufferFilter, InterfacesAndPages) {
  ComInit com;
  {
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    ComPtr<IUnknown> second;
    EXPECT_EQ(filter.As(IID_IBufferFilter2, &second), E_NOINTERFACE);
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter.As(IID_ISpecifyPropertyPages, &pages), S_OK);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 2u);
    EXPECT_TRUE(list.pElems[0] == CLSID_MivoVideoBufferFilterProperties);
    EXPECT_TRUE(list.pElems[1] == CLSID_MivoVideoBufferFilterProperties1);
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_INVALIDARG);

    ComPtr<IBufferFilter> control;
    ASSERT_EQ(filter.As(IID_IBufferFilter, &control), S_OK);
    // Starts at a value no count can have, so a call that succeeds without writing is caught.
    LONG n = -1;
    EXPECT_EQ(control->GetBufferCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(control->GetCopyBuffer(&n), S_OK);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(control->GetBufferCount(nullptr), E_UNEXPECTED);
    // Before the pins are connected there is no free buffer to count, though the setting is
    // already 2.
    EXPECT_EQ(control->GetFreeBufferCount(&n), S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(control->SetDeliveryPriority(0), E_UNEXPECTED);
    // Accepted while unconnected; the same call on the connected filter below is refused.
    EXPECT_EQ(control->SetBufferCount(5), S_OK);
  }

  // The setting sizes the pool; and the pool is larger when upstream has more buffers.
  VideoBufferGraph g(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  ASSERT_TRUE(g.connected);
  EXPECT_EQ(g.control->SetBufferCount(9), VFW_E_ALREADY_CONNECTED);
  g.Run();
  LONG free = -1;
  EXPECT_EQ(g.control->GetFreeBufferCount(&free), S_OK);
  // No frame has been sent, so the whole pool is free: the default 2. Neither the refused 9 nor
  // the 5 set on the other filter object shows here.
  EXPECT_EQ(free, 2);
}

}  // namespace
