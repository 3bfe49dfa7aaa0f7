/*
 * Builds a playback graph and drives it for a test. Media flows from the file reader through the
 * parser, the first grabber, the filter under test and the second grabber to the renderer. Build
 * has to succeed before the graph is run, sought or waited on, because those calls use the
 * interfaces it obtains. m_upstream remembers what feeds the filter, so the filter can be
 * disconnected and later put back in the same place. The payload function supplies both the bytes
 * written to the file and the bytes a test can compare with.
 */
#include "platform_graph.h"

#include <cstring>
#include <vector>

#include "avi_file.h"
#include "graph_events.h"
#include "media_types.h"

namespace mivo_test {

namespace {

// Disconnect breaks one pin's side only, so both ends are disconnected. The peer is looked up
// first, since a disconnected pin no longer names it. A pin without a connection counts as
// success.
HRESULT DisconnectPin(IGraphBuilder* graph, IPin* pin) {
  ComPtr<IPin> peer;
  if (pin->ConnectedTo(peer.ReleaseAndGetAddressOf()) != S_OK) return S_OK;
  HRESULT hr = graph->Disconnect(peer.Get());
  if (SUCCEEDED(hr)) hr = graph->Disconnect(pin);
  return hr;
}

HRESULT CreatePlatformFilter(REFCLSID clsid, ComPtr<IBaseFilter>* filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter->ReleaseAndGetVoidAddress());
}

}  // namespace

std::vector<std::vector<uint8_t>> ShortMediumPayload(Medium medium) {
  if (medium == Medium::Wave) {
    // 44100 * 2 * 4 / 10 = 35280 samples, or 70560 bytes: 0.4 s, which is ten blocks of 7056
    // bytes.
    std::vector<uint8_t> pcm(static_cast<size_t>(kShortWaveRate * kShortWaveChannels * 4 / 10) * 2);
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
      // A sawtooth from -10000 to 9999 in steps of 37. The first sample, -10000, is 0xD8F0 and is
      // stored low byte first as F0 D8, the order WAVE uses.
      const auto v = static_cast<uint16_t>(static_cast<int16_t>((i * 37) % 20000 - 10000));
      pcm[2 * i] = static_cast<uint8_t>(v);
      pcm[2 * i + 1] = static_cast<uint8_t>(v >> 8);
    }
    return {pcm};
  }
  std::vector<std::vector<uint8_t>> frames;
  for (int k = 0; k < kShortMediumSamples; ++k) {
    std::vector<uint8_t> frame(static_cast<size_t>(kShortAviWidth * kShortAviHeight * 2));
    // Each frame starts 29 higher than the one before, modulo 256: frame 1 at 29, frame 9 at 261 -
    // 256 = 5. All ten starts differ, so a swapped or repeated frame shows.
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(k * 29 + i);
    frames.push_back(std::move(frame));
  }
  return frames;
}

bool WriteShortMedium(Medium medium, const std::wstring& path) {
  const std::vector<std::vector<uint8_t>> payload = ShortMediumPayload(medium);
  if (medium == Medium::Wave) {
    std::vector<int16_t> pcm(payload[0].size() / 2);
    memcpy(pcm.data(), payload[0].data(), payload[0].size());
    return WriteWavFile(path, kShortWaveRate, kShortWaveChannels, pcm);
  }
  return WriteYuy2AviFile(path, kShortAviWidth, kShortAviHeight, 30, 1, payload);
}

HRESULT PlatformGraph::Build(const std::wstring& path, Medium medium, IBaseFilter* filter, const char** failedStep,
                             Upstream upstream) {
  // Set ahead of each group of calls. After a failure the remaining steps are skipped, so step
  // still names the one that failed.
  const char* step = "create the graph";
  HRESULT hr = m_graph.Create();
  if (SUCCEEDED(hr)) hr = m_graph.graph.As(IID_IMediaEventEx, &m_events);
  if (SUCCEEDED(hr)) hr = m_graph.graph.As(IID_IMediaSeeking, &m_seeking);
  if (SUCCEEDED(hr)) {
    step = "add the file source and parser";
    hr = m_graph.AddFileSource(path, medium == Medium::Wave ? CLSID_MivoTestWaveParser : CLSID_AviSplitter,
                               m_reader.ReleaseAndGetAddressOf(), m_parser.ReleaseAndGetAddressOf());
  }
  if (SUCCEEDED(hr)) {
    step = "add the grabbers and the renderer";
    hr = CreateCountingGrabber(&before, m_grabberBefore.ReleaseAndGetAddressOf());
  }
  if (SUCCEEDED(hr)) hr = CreateCountingGrabber(&after, m_grabberAfter.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = CreatePlatformFilter(kClsidNullRenderer, &m_renderer);
  if (SUCCEEDED(hr)) hr = m_graph.Add(m_grabberBefore.Get(), L"grabber before");
  if (SUCCEEDED(hr)) hr = m_graph.Add(m_grabberAfter.Get(), L"grabber after");
  if (SUCCEEDED(hr)) hr = m_graph.Add(m_renderer.Get(), L"null renderer");
  if (SUCCEEDED(hr) && filter) {
    step = "add the filter";
    m_filter = ComPtr<IBaseFilter>(filter);
    hr = m_graph.Add(m_filter.Get(), L"filter under test");
  }
  // Without a filter the upstream choice is ignored and the first grabber is used. With
  // Upstream::Parser the first grabber is in the graph but unconnected, so no sample passes it.
  m_upstream = (m_filter && upstream == Upstream::Parser) ? m_parser.Get() : m_grabberBefore.Get();
  if (SUCCEEDED(hr) && m_upstream == m_grabberBefore.Get()) {
    step = "connect the parser to the first grabber";
    hr = m_graph.Connect(m_parser.Get(), m_grabberBefore.Get());
  }
  if (SUCCEEDED(hr)) {
    step = m_filter ? "connect the filter between the grabbers" : "connect the grabbers";
    hr = m_filter ? ConnectFilter() : m_graph.Connect(m_grabberBefore.Get(), m_grabberAfter.Get());
  }
  if (SUCCEEDED(hr)) {
    step = "connect the second grabber to the renderer";
    hr = m_graph.Connect(m_grabberAfter.Get(), m_renderer.Get());
  }
  if (failedStep) *failedStep = FAILED(hr) ? step : nullptr;
  return hr;
}

// For a stopped graph: DirectShow pins normally refuse to disconnect while their filter is active.
HRESULT PlatformGraph::DisconnectFilter() {
  if (!m_filter) return E_UNEXPECTED;
  HRESULT hr = S_OK;
  for (PIN_DIRECTION dir : {PINDIR_INPUT, PINDIR_OUTPUT}) {
    ComPtr<IPin> pin = FindPin(m_filter.Get(), dir, true);
    if (!pin) return E_FAIL;
    if (SUCCEEDED(hr)) hr = DisconnectPin(m_graph.graph.Get(), pin.Get());
  }
  return hr;
}

HRESULT PlatformGraph::ConnectFilter() {
  if (!m_filter) return E_UNEXPECTED;
  // The input goes first, because a transform filter can usually offer output types only once its
  // input type is known.
  HRESULT hr = m_graph.Connect(m_upstream, m_filter.Get());
  if (SUCCEEDED(hr)) hr = m_graph.Connect(m_filter.Get(), m_grabberAfter.Get());
  return hr;
}

HRESULT PlatformGraph::SeekToZero() {
  LONGLONG zero = 0;
  return m_seeking->SetPositions(&zero, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning);
}

HRESULT PlatformGraph::WaitForCompletion(DWORD timeoutMs) { return WaitForGraphCompletion(m_events.Get(), timeoutMs); }

// Sleeps on two events, the grabber's and the graph's, and rechecks the count after each wake. If
// the graph gives no event handle, only the count is waited for.
bool PlatformGraph::WaitForSampleAfterOrCompletion(long count, DWORD timeoutMs) {
  OAEVENT graphEvent = 0;
  if (FAILED(m_events->GetEventHandle(&graphEvent))) return after.WaitForCount(count, timeoutMs);
  const HANDLE handles[] = {after.CountedEvent(), reinterpret_cast<HANDLE>(graphEvent)};
  const DWORD deadline = GetTickCount() + timeoutMs;
  for (;;) {
    if (after.Count() >= count) return true;
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // The graph's event stays signalled while its queue holds anything, so the queue is emptied
    // before the next wait; otherwise that wait would return at once. Events other than
    // EC_COMPLETE are discarded.
    while (m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
      m_events->FreeEventParams(code, p1, p2);
      // Counted again, as the last samples may have arrived since the check at the top of the
      // loop.
      if (code == EC_COMPLETE) return after.Count() >= count;
    }
    const DWORD now = GetTickCount();
    // The signed difference survives the tick counter's wrap: with deadline 0x54 and now
    // 0xFFFFFFF8, 92 ms remain. Timeouts must stay below 2^31 ms; INFINITE would count as already
    // past.
    if (static_cast<LONG>(deadline - now) <= 0) return false;
    WaitForMultipleObjects(2, handles, FALSE, deadline - now);
  }
}

void PlatformGraph::DropEvents() { DropGraphEvents(m_events.Get()); }

void PlatformGraph::Release() {
  // Stopping comes first, so that streaming has ended before the references to the filters go.
  if (m_graph.control) m_graph.control->Stop();
  m_events.Reset();
  m_seeking.Reset();
  m_graph.Release();
  for (ComPtr<IBaseFilter>* f : {&m_reader, &m_parser, &m_grabberBefore, &m_grabberAfter, &m_renderer, &m_filter})
    f->Reset();
  m_upstream = nullptr;
}

}  // namespace mivo_test
