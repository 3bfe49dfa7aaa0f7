// The video buffer filter's cost: its picture routines on every kept frame (bench_graphcost, cost_case.h).
#include "cost_case.h"

#include <cstring>

#include <mivo/mivo_clsids.h>

#include "output_picture.h"

namespace mivo_test {

namespace {

// The video buffer filter's: conversion and scaling once per kept frame, the median and the
// chroma copy per output copy.
double PictureKernel(const ChainStream& s) {
  const BITMAPINFOHEADER& h = Header(s);
  mivo::InputPicture picture;
  mivo::ReadInputPicture(h.biWidth, h.biHeight, h.biCompression, &picture);
  const size_t bytes = s.payload.size();
  Ring in(static_cast<size_t>(s.sourceBuffers), bytes, 0), convert(1, mivo::ConvertBufferBytes(picture), 192);
  Ring frame(1, mivo::kOutputFrameBytes, 384), out(static_cast<size_t>(s.sourceBuffers), mivo::kOutputFrameBytes, 576);
  for (long k = 0; k < s.sourceBuffers; ++k) memcpy(in[k], s.payload.data(), bytes);
  const std::vector<int> copies = Copies(s, 15.0);
  long written = 0;
  const double t0 = Now();
  for (long k = 0; k < s.count; ++k) {
    if (copies[k] <= 0) continue;
    mivo::PrepareOutputPicture(in[k], bytes, picture, convert[0], frame[0]);
    for (int c = 0; c < copies[k]; ++c) mivo::FilterOutputPicture(frame[0], out[written++]);
  }
  return Now() - t0;
}

}  // namespace

FilterCostCases CostCaseRows_videobuffer() {
  const ChainStream vga = Video(640, 480, 300), hd = Video(1920, 1080, 150);
  return {{"Mivo VideoBufferFilter", "640×480 YUY2, 30 fps", vga, CLSID_MivoVideoBufferFilter, nullptr, PictureKernel,
           OutputsPerInput(vga, 15.0)},
          {"Mivo VideoBufferFilter", "1920×1080 YUY2, 30 fps", hd, CLSID_MivoVideoBufferFilter, nullptr, PictureKernel,
           OutputsPerInput(hd, 15.0)}};
}

}  // namespace mivo_test
