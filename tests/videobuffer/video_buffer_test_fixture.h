// Mivo VideoBufferFilter from mivo.ax between our source and sink in the platform's graph
// manager, and the expected output pictures computed with the picture routines themselves.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "expected_pictures.h"
#include "filter_chain.h"

namespace mivo_test {

constexpr DWORD kWaitMs = 10000;

class VideoBufferGraph : public FilterChain {
 public:
  // bufferSize 0: the source's buffers hold exactly one input frame.
  VideoBufferGraph(const GUID& subtype, int w, int h, REFERENCE_TIME avgTimePerFrame, long bufferSize = 0)
      : VideoBufferGraph(nullptr, subtype, w, h, avgTimePerFrame, bufferSize) {}
  // linked: a filter made by the program itself (its code linked in) in place of mivo.ax's.
  VideoBufferGraph(IBaseFilter* linked, const GUID& subtype, int w, int h, REFERENCE_TIME avgTimePerFrame,
                   long bufferSize = 0)
      : VideoBufferGraph(linked, TopDown(VideoType(subtype, w, h < 0 ? -h : h, avgTimePerFrame), h),
                         bufferSize ? bufferSize : static_cast<long>(InputBytes(subtype, w, h))) {}
  // Any type the source offers as it stands, with buffers of bufferSize bytes.
  VideoBufferGraph(const CMediaType& mt, long bufferSize) : VideoBufferGraph(nullptr, mt, bufferSize) {}
  VideoBufferGraph(IBaseFilter* linked, const CMediaType& mt, long bufferSize) : FilterChain(mt, linked, 4, bufferSize) {
    if (!linked) {
      EXPECT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    }
    EXPECT_EQ(filter.As(IID_IBufferFilter, &control), S_OK);
    connected = Connect(L"video buffer");
  }
  static CMediaType TopDown(CMediaType mt, int h) {
    if (h < 0) reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biHeight = h;
    return mt;
  }

  HRESULT SendFrame(const std::vector<uint8_t>& payload, REFERENCE_TIME start, REFERENCE_TIME duration,
                    const AM_MEDIA_TYPE* attached = nullptr) {
    SampleSpec spec;
    spec.payload = payload;
    spec.start = start;
    spec.stop = start + duration;
    spec.attachedType = attached;
    return source->Send(spec);
  }
  // Everything delivered so far: end of stream travels through the queue behind the frames.
  std::vector<ReceivedSample> Finish() {
    EXPECT_EQ(source->SendEndOfStream(), S_OK);
    EXPECT_TRUE(sink->WaitForEndOfStream(kWaitMs)) << "no end of stream";
    return sink->Samples();
  }

  ComPtr<IBufferFilter> control;
  bool connected = false;
};

}  // namespace mivo_test
