// The graph a user builds from the platform's own filters around one of ours: File Source
// (Async), the platform's parser, a Sample Grabber, the filter under test, a second Sample
// Grabber and the Null Renderer. Without a filter it is the same graph with the two grabbers
// joined, the baseline. The grabber in front never announces its allocator to our filter; with
// Upstream::Parser the parser connects to our filter itself and does. It runs without a
// reference clock, so a run takes as long as the filters need.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "counting_grabber.h"
#include "mivo_module.h"

namespace mivo_test {

enum class Medium { Wave, Avi };

// Media of a fraction of a second for the platform's parsers: a WAVE file of ten 40 ms blocks
// of 44.1 kHz stereo, or an uncompressed AVI file of ten 64 × 48 YUY2 frames at 30 fps.
constexpr long kShortMediumSamples = 10;  // what the parser sends in one run from zero
bool WriteShortMedium(Medium medium, const std::wstring& path);
// What that file holds: the WAVE file's PCM bytes as one block, or the AVI file's frames.
constexpr int kShortAviWidth = 64, kShortAviHeight = 48;
constexpr int kShortWaveRate = 44100, kShortWaveChannels = 2;
std::vector<std::vector<uint8_t>> ShortMediumPayload(Medium medium);

enum class Upstream { Grabber, Parser };

class PlatformGraph {
 public:
  PlatformGraph() = default;
  ~PlatformGraph() { Release(); }
  PlatformGraph(const PlatformGraph&) = delete;
  PlatformGraph& operator=(const PlatformGraph&) = delete;

  // filter may be null (the baseline); the graph and this object reference it. On failure
  // *failedStep names the step that failed.
  HRESULT Build(const std::wstring& path, Medium medium, IBaseFilter* filter, const char** failedStep = nullptr,
                Upstream upstream = Upstream::Grabber);
  // Takes our filter out of its two connections, and puts it back.
  HRESULT DisconnectFilter();
  HRESULT ConnectFilter();

  HRESULT Run() { return m_graph.control->Run(); }
  HRESULT Stop() { return m_graph.control->Stop(); }
  HRESULT Pause() { return m_graph.control->Pause(); }
  IGraphBuilder* Builder() const { return m_graph.graph.Get(); }
  IMediaSeeking* Seeking() const { return m_seeking.Get(); }
  IBaseFilter* Parser() const { return m_parser.Get(); }
  HRESULT SeekToZero();
  // Waits for EC_COMPLETE: S_OK, E_ABORT when the bound ran out, or the code of an abort event.
  HRESULT WaitForCompletion(DWORD timeoutMs);
  // Waits until count samples have passed the grabber after our filter (true) or the run has
  // completed first (false, EC_COMPLETE taken), or the bound ran out (false).
  bool WaitForSampleAfterOrCompletion(long count, DWORD timeoutMs);
  // Drops the events left from an earlier run, so a wait sees only this run's completion.
  void DropEvents();

  // Samples that passed the grabber before our filter and the one after it.
  CountingGrabberCallback before;
  CountingGrabberCallback after;

  void Release();

 private:
  Graph m_graph;
  ComPtr<IMediaEventEx> m_events;
  ComPtr<IMediaSeeking> m_seeking;
  ComPtr<IBaseFilter> m_reader;
  ComPtr<IBaseFilter> m_parser;
  ComPtr<IBaseFilter> m_grabberBefore;
  ComPtr<IBaseFilter> m_grabberAfter;
  ComPtr<IBaseFilter> m_renderer;
  ComPtr<IBaseFilter> m_filter;
  IBaseFilter* m_upstream = nullptr;  // unreferenced: one of the above  // what our filter's input connects to: the
                                      // first grabber or the parser
};

}  // namespace mivo_test
