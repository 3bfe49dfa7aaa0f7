// Mivo VideoBufferFilter linked into this program, whose operator new refuses large blocks: a
// type change whose pictures need buffers the process cannot get fails those samples with
// E_OUTOFMEMORY, and a later, smaller type resumes the stream. The refusal is this program's,
// so the path is taken in every build, whatever the address space holds.
#include "refusing_new.h"
#include "video_buffer_filter.h"
#include "video_buffer_test_fixture.h"

using namespace mivo_test;

namespace {

constexpr REFERENCE_TIME k30fps = 333333;

ComPtr<IBaseFilter> CreateLinkedFilter() {
  HRESULT hr = S_OK;
  CUnknown* object = CVideoBufferFilter::CreateInstance(nullptr, &hr);
  EXPECT_TRUE(object && SUCCEEDED(hr));
  if (!object || FAILED(hr)) {
    delete object;
    return {};
  }
  ComPtr<IBaseFilter> filter;
  object->NonDelegatingAddRef();
  EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
  object->NonDelegatingRelease();
  return filter;
}

TEST(VideoBufferFilter, AFailedReallocationFailsThoseSamplesAndASmallerTypeResumes) {
  ComInit com;
  ComPtr<IBaseFilter> linked = CreateLinkedFilter();
  ASSERT_TRUE(linked);
  VideoBufferGraph g(linked.Get(), MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  ASSERT_TRUE(g.connected);
  g.Run();
  ASSERT_EQ(g.SendFrame(PatternFrame(153600, 0), 0, k30fps), S_OK);

  // A 4096 x 2160 picture's conversion buffer (13 MB) is more than this process may now have.
  refusing_new::RefuseAbove(8 << 20);
  const CMediaType huge = VideoType(MEDIASUBTYPE_YUY2, 4096, 2160, k30fps);
  EXPECT_EQ(g.SendFrame(PatternFrame(1000, 1), k30fps, k30fps, &huge), E_OUTOFMEMORY);
  EXPECT_EQ(g.SendFrame(PatternFrame(1000, 2), 2 * k30fps, k30fps), E_OUTOFMEMORY);  // tries again, fails again
  EXPECT_EQ(refusing_new::Refused(), 2);
  const CMediaType back = VideoType(MEDIASUBTYPE_YUY2, 320, 240, k30fps);
  const auto frame = PatternFrame(153600, 3);
  EXPECT_EQ(g.SendFrame(frame, 3 * k30fps, k30fps, &back), S_OK);
  refusing_new::RefuseAbove(0);

  const auto samples = g.Finish();
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[1].start, 3 * k30fps);
  EXPECT_TRUE(samples[1].payload == ExpectedOutput(MEDIASUBTYPE_YUY2, 320, 240, frame));
}

}  // namespace
