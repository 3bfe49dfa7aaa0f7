// Samples that lie, straight into the video buffer filter's input pin, each buffer ending against
// an inaccessible page: a read one byte past what a sample really holds ends this program.
#include "video_buffer_test_fixture.h"

#include "guard_page_allocator.h"

using namespace mivo;

using namespace mivo_test;

namespace {

// Each case builds a new graph, sends one good 320x240 YUY2 frame through the ordinary source,
// then hands a second sample directly to IMemInputPin::Receive with a length or attached type that
// may not match its buffer. A sample too short for its picture is dropped with S_OK, while a type
// the pin refuses fails the call itself, so the table states the result and the delivery
// separately. The sink's count shows which happened: two pictures if the second sample went
// through, one if not.
constexpr REFERENCE_TIME k30fps = 333333;
constexpr REFERENCE_TIME kSecondOutputFrame = 666666;  // due at 1/15 s: one copy

struct HostileCase {
  const char* name;
  long bufferSize;
  long actualLength;
  GUID attachedSubtype;  // GUID_NULL: no type attached
  // A negative height marks a top-down picture.
  int attachedWidth, attachedHeight;
  HRESULT expected;
  bool delivered;
};

// Frame sizes are exact: 320x240 YUY2 is 320 * 240 * 2 = 153600 bytes, the same picture in YV12 is
// 320 * 240 * 3 / 2 = 115200, and 176x144 UYVY is 50688. The 32768x32768 case needs 2^31 bytes,
// one more than a signed 32-bit integer holds.
const HostileCase kCases[] = {
    {"the whole frame", 153600, 153600, GUID_NULL, 0, 0, S_OK, true},
    {"one byte short", 153600, 153599, GUID_NULL, 0, 0, S_OK, false},
    {"a length beyond its buffer", 1000, 153600, GUID_NULL, 0, 0, S_OK, false},
    {"an empty buffer", 0, 0, GUID_NULL, 0, 0, S_OK, false},
    {"a negative length", 153600, -5, GUID_NULL, 0, 0, S_OK, false},
    {"a header for a larger picture than the sample holds", 153600, 153600, MEDIASUBTYPE_YUY2, 640, 480, S_OK, false},
    {"a planar header on exactly its own bytes", 115200, 115200, MEDIASUBTYPE_YV12, 320, 240, S_OK, true},
    {"a top-down header on exactly its own bytes", 50688, 50688, MEDIASUBTYPE_UYVY, 176, -144, S_OK, true},
    {"1920x1080 on exactly its own bytes", 4147200, 4147200, MEDIASUBTYPE_YUY2, 1920, 1080, S_OK, true},
    {"an odd width", 1000000, 1000000, MEDIASUBTYPE_YUY2, 321, 240, VFW_E_INVALIDMEDIATYPE, false},
    {"a width beyond the scaler", 1000000, 1000000, MEDIASUBTYPE_YUY2, 65540, 2, VFW_E_INVALIDMEDIATYPE, false},
    {"a packed frame beyond 32 bits", 1000, 1000, MEDIASUBTYPE_YUY2, 32768, 32768, VFW_E_INVALIDMEDIATYPE, false},
};

TEST(VideoBufferHostileInput, NoSampleIsReadPastWhatItHolds) {
  for (const HostileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    VideoBufferGraph g(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
    ASSERT_TRUE(g.connected);
    g.Run();
    ASSERT_EQ(g.SendFrame(PatternFrame(153600, 0), 0, k30fps), S_OK);

    ComPtr<IMemInputPin> memInput;
    {
      ComPtr<IPin> input;
      ASSERT_EQ(g.filter->FindPin(L"Input", input.ReleaseAndGetAddressOf()), S_OK);
      ASSERT_EQ(input.As(IID_IMemInputPin, &memInput), S_OK);
    }

    auto allocator = ComPtr<CGuardPageAllocator>::Adopt(CGuardPageAllocator::Create());
    // One buffer, alignment 1, no prefix: a coarser alignment could leave slack between the last
    // byte and the inaccessible page.
    ALLOCATOR_PROPERTIES request = {1, c.bufferSize, 1, 0}, actual = {};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(sample.ReleaseAndGetAddressOf(), nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    const std::vector<uint8_t> bytes = PatternFrame(static_cast<size_t>(c.bufferSize), 1);
    // The empty case skips the copy because an empty vector's data() may be null, which memcpy
    // does not allow even for zero bytes.
    if (c.bufferSize > 0) memcpy(data, bytes.data(), bytes.size());
    sample->SetActualDataLength(c.actualLength);
    REFERENCE_TIME start = kSecondOutputFrame, stop = kSecondOutputFrame + k30fps;
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    CMediaType attached;
    if (c.attachedSubtype != GUID_NULL) {
      attached = VideoType(c.attachedSubtype, c.attachedWidth,
                           c.attachedHeight < 0 ? -c.attachedHeight : c.attachedHeight, k30fps);
      // VideoType was given the height without its sign, so the sign is put back here; -144
      // reaches the pin as biHeight -144.
      reinterpret_cast<VIDEOINFOHEADER*>(attached.pbFormat)->bmiHeader.biHeight = c.attachedHeight;
      sample->SetMediaType(&attached);
    }

    EXPECT_EQ(memInput->Receive(sample.Get()), c.expected);
    // The sample goes back before its allocator is decommitted and released.
    sample.Reset();
    memInput.Reset();
    allocator->Decommit();
    allocator.Reset();

    if (SUCCEEDED(c.expected)) {
      // End of stream queues behind the frames, so once it arrives a missing second picture was
      // dropped, not merely late.
      ASSERT_EQ(g.source->SendEndOfStream(), S_OK);
      ASSERT_TRUE(g.sink->WaitForEndOfStream(kWaitMs));
    } else {
      // A refused type stops the input pin before the filter sees the sample: only the first
      // frame was ever queued.
      ASSERT_TRUE(g.sink->WaitForSamples(1, kWaitMs));
    }
    const auto samples = g.sink->Samples();
    ASSERT_EQ(samples.size(), c.delivered ? 2u : 1u);
    if (c.delivered) {
      // Without an attached type the sample is still read as the connection's 320x240 YUY2.
      const GUID subtype = c.attachedSubtype != GUID_NULL ? c.attachedSubtype : MEDIASUBTYPE_YUY2;
      const int w = c.attachedSubtype != GUID_NULL ? c.attachedWidth : 320;
      const int h = c.attachedSubtype != GUID_NULL ? c.attachedHeight : 240;
      EXPECT_EQ(samples[1].start, kSecondOutputFrame);
      EXPECT_TRUE(samples[1].payload == ExpectedOutput(subtype, w, h, bytes));
    }
  }
}

}  // namespace
