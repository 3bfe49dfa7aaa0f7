#include "stress_graphs.h"

#include <mivo/iaudioresample.h>
#include <mivo/mivo_clsids.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>

namespace mivo_test {

namespace {

template <typename Interface>
void With(IBaseFilter* filter, REFIID iid, void (*call)(Interface*, int), int cycle) {
  ComPtr<Interface> control;
  if (FAILED(filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress()))) return;
  call(control.Get(), cycle);
}

void TouchTimeOffset(IBaseFilter* filter, int cycle) {
  With<ITimeOffsetFilter>(
      filter, IID_ITimeOffsetFilter,
      [](ITimeOffsetFilter* c, int n) {
        const REFERENCE_TIME offsets[] = {0, 400000, -400000};
        c->SetTimeOffset(offsets[n % 3]);
        REFERENCE_TIME offset = 0;
        c->GetTimeOffset(&offset);
      },
      cycle);
}

void TouchBufferFilter(IBaseFilter* filter, int cycle) {
  With<IBufferFilter>(
      filter, IID_IBufferFilter,
      [](IBufferFilter* c, int n) {
        c->SetCopyBuffer(n % 2);
        LONG free = 0;
        c->GetFreeBufferCount(&free);
        c->SetDeliveryPriority(n % 2 ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL);
      },
      cycle);
  With<IBufferFilter2>(
      filter, IID_IBufferFilter2,
      [](IBufferFilter2* c, int n) {
        c->SetSkipFirstFrames(n % 3);
        LONG skip = 0;
        c->GetSkipFirstFrames(&skip);
      },
      cycle);
}

void TouchAudioResample(IBaseFilter* filter, int cycle) {
  With<IAudioResample>(
      filter, IID_IAudioResample,
      [](IAudioResample* c, int n) {
        c->SetCompensate(n % 2);
        BOOL on = FALSE;
        c->GetCompensate(&on);
        int rate = 0, channels = 0, bits = 0;
        c->GetOutputFormat(&rate, &channels, &bits);
        c->GetInputFormat(&rate, &channels, &bits);
      },
      cycle);
}

void TouchFrameEater(IBaseFilter* filter, int cycle) {
  With<IVideoFrameEater>(
      filter, IID_IVideoFrameEater,
      [](IVideoFrameEater* c, int n) {
        c->SetFrameRate(n % 2 ? 15.0 : 29.97);
        c->SetCompensate(n % 2);
        double rate = 0;
        c->GetFrameRate(&rate);
      },
      cycle);
}

// Copy stays on: with it off the video buffer filter drops every sample.
void TouchVideoBuffer(IBaseFilter* filter, int cycle) {
  With<IBufferFilter>(
      filter, IID_IBufferFilter,
      [](IBufferFilter* c, int n) {
        c->SetCopyBuffer(1);
        LONG value = 0;
        c->GetCopyBuffer(&value);
        c->GetFreeBufferCount(&value);
        c->GetBufferCount(&value);
        c->SetDeliveryPriority(n % 2 ? THREAD_PRIORITY_ABOVE_NORMAL : THREAD_PRIORITY_NORMAL);
      },
      cycle);
}

const StressGraph kGraphs[] = {
    {"time-offset", &CLSID_MivoTimeOffset, Medium::Wave, &TouchTimeOffset},
    {"buffer", &CLSID_MivoBufferFilter, Medium::Wave, &TouchBufferFilter},
    {"audio-resample", &CLSID_MivoAudioResample, Medium::Wave, &TouchAudioResample},
    {"frame-eater", &CLSID_MivoVideoFrameEater, Medium::Avi, &TouchFrameEater},
    {"video-buffer", &CLSID_MivoVideoBufferFilter, Medium::Avi, &TouchVideoBuffer},
    {"baseline-wave", nullptr, Medium::Wave, nullptr},
    {"baseline-avi", nullptr, Medium::Avi, nullptr},
};

}  // namespace

const StressGraph* FindStressGraph(const std::string& name) {
  for (const StressGraph& g : kGraphs) {
    if (name == g.name) return &g;
  }
  return nullptr;
}

const StressGraph& BaselineFor(const StressGraph& graph) {
  return *FindStressGraph(graph.medium == Medium::Wave ? "baseline-wave" : "baseline-avi");
}

std::string StressGraphNames() {
  std::string names;
  for (const StressGraph& g : kGraphs) names += (names.empty() ? "" : " ") + std::string(g.name);
  return names;
}

}  // namespace mivo_test
