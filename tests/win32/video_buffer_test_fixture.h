// Mivo VideoBufferFilter from mivo.ax between our source and sink in the platform's graph
// manager, and the expected output pictures computed with the picture routines themselves.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include <mivo/ibufferfilter.h>

#include "media_types.h"
#include "mivo_module.h"
#include "planar.h"
#include "test_sink.h"
#include "test_source.h"

namespace mivo_test {

constexpr int kOutW = 320, kOutH = 240;
constexpr size_t kOutBytes = 115200;
constexpr DWORD kWaitMs = 10000;

inline size_t InputBytes(const GUID& subtype, int w, int h) {
  return subtype == MEDIASUBTYPE_YV12 ? mivo::Yv12PictureBytes(w, h < 0 ? -h : h)
                                      : mivo::PackedFrameBytes(w, h < 0 ? -h : h);
}

// Bytes that differ from frame to frame and from place to place, so a wrong source byte shows.
inline std::vector<uint8_t> PatternFrame(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = 2166136261u ^ static_cast<uint32_t>(seed * 7919);
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = static_cast<uint8_t>(x >> 23);
  }
  return v;
}

// The output picture the filter must deliver for one input frame: conversion, then scaling
// unless the size is already 320 x 240, then the luma median with chroma left as it is.
inline std::vector<uint8_t> ExpectedOutput(const GUID& subtype, int w, int h, const std::vector<uint8_t>& input) {
  if (h < 0) h = -h;
  std::vector<uint8_t> planar(mivo::Yv12PictureBytes(w, h));
  if (subtype == MEDIASUBTYPE_YUY2) {
    mivo::Yuy2ToYv12(input.data(), 2 * w, planar.data(), w, h);
  } else if (subtype == MEDIASUBTYPE_UYVY) {
    mivo::UyvyToYv12(input.data(), 2 * w, planar.data(), w, h);
  } else {
    memcpy(planar.data(), input.data(), planar.size());
  }
  std::vector<uint8_t> scaled(kOutBytes);
  if (w == kOutW && h == kOutH) {
    memcpy(scaled.data(), planar.data(), kOutBytes);
  } else {
    mivo::ScaleYv12(mivo::PackedYv12(planar.data(), w, h), w, h, scaled.data(), kOutW, kOutH);
  }
  std::vector<uint8_t> out(scaled);
  mivo::Median3x3Luma(scaled.data(), out.data(), kOutW, kOutH);
  return out;
}

class VideoBufferGraph {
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
  VideoBufferGraph(IBaseFilter* linked, const CMediaType& mt, long bufferSize) : type(mt) {
    source = ComPtr<CTestSource>::Adopt(CTestSource::Create(type, 4, bufferSize));
    sink = ComPtr<CTestSink>::Adopt(CTestSink::Create());
    if (linked)
      filter = ComPtr<IBaseFilter>(linked);
    else
      EXPECT_EQ(CreateBesideExe(CLSID_MivoVideoBufferFilter, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()), S_OK);
    EXPECT_EQ(filter.As(IID_IBufferFilter, &control), S_OK);
    EXPECT_EQ(graph.Create(), S_OK);
    connected = graph.AddChain(source.Get(), filter.Get(), L"video buffer", sink.Get(), &type) == S_OK;
    EXPECT_TRUE(connected);
  }
  ~VideoBufferGraph() { graph.Release(); }
  static CMediaType TopDown(CMediaType mt, int h) {
    if (h < 0) reinterpret_cast<VIDEOINFOHEADER*>(mt.pbFormat)->bmiHeader.biHeight = h;
    return mt;
  }
  void Run() { ASSERT_EQ(graph.control->Run(), S_OK); }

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

  ComInit com;
  CMediaType type;
  Graph graph;
  ComPtr<CTestSource> source;
  ComPtr<CTestSink> sink;
  ComPtr<IBaseFilter> filter;
  ComPtr<IBufferFilter> control;
  bool connected = false;
};

}  // namespace mivo_test
