/*
 * Assembles a DirectShow graph that carries one stream of a media file through an optional filter
 * into a logging grabber, and runs it to its end or to a time bound. Build adds its own filters
 * first, then connects downstream from the source: the first input, the filter to the grabber, the
 * grabber to the null renderer. ConnectStream and ConnectFromParser are two ways to give that
 * first input the wanted major type. InputType, OutputType and Inserted read the connected graph,
 * so they belong between Build and Release.
 */
#include "host_graph.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bounded_calls.h"
#include "counting_grabber.h"
#include "graph_events.h"

namespace mivo_test {

namespace {

constexpr DWORD kStopBoundMs = 30000;

std::string Hex(HRESULT hr) {
  char text[16];
  snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

std::string Narrowed(const wchar_t* s) {
  std::string out;
  for (; *s; ++s) out += *s < 128 ? static_cast<char>(*s) : '?';
  return out;
}

// An unconnected pin gives null, which ConnectStream uses to tell free pins from taken ones.
ComPtr<IPin> PeerOf(IPin* pin) {
  ComPtr<IPin> peer;
  pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
  return peer;
}

ComPtr<IBaseFilter> OwnerOf(IPin* pin) {
  PIN_INFO info = {};
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  // QueryPinInfo has already added a reference to pFilter; it is taken over here and released by
  // the ComPtr.
  return ComPtr<IBaseFilter>::Adopt(info.pFilter);
}

HRESULT ConnectionType(IPin* pin, CMediaType* type) {
  if (!pin) return E_FAIL;
  AM_MEDIA_TYPE mt = {};
  const HRESULT hr = pin->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  *type = mt;
  // The format block in mt was allocated for the caller, and the CMediaType now holds its own
  // copy.
  FreeMediaType(mt);
  return S_OK;
}

// Whether the pin offers a type of that major type among the first it enumerates.
bool Offers(IPin* pin, const GUID& major) {
  ComPtr<IEnumMediaTypes> types;
  if (FAILED(pin->EnumMediaTypes(types.ReleaseAndGetAddressOf()))) return false;
  AM_MEDIA_TYPE* mt = nullptr;
  bool found = false;
  while (!found && types->Next(1, &mt, nullptr) == S_OK) {
    found = mt->majortype == major;
    DeleteMediaType(mt);
  }
  return found;
}

}  // namespace

std::string Describe(const AM_MEDIA_TYPE& type) {
  std::string text = type.majortype == MEDIATYPE_Video    ? "video"
                     : type.majortype == MEDIATYPE_Audio  ? "audio"
                     : type.majortype == MEDIATYPE_Stream ? "byte stream"
                                                          : "other";
  // A FOURCC sits in Data1 with its first letter in the lowest byte: 0x32315659 gives Y, V, 1, 2.
  // PCM's Data1 is 1, whose bytes do not print, so it is shown as {00000001}.
  const unsigned long fourcc = type.subtype.Data1;
  char sub[32];
  bool printable = true;
  for (int i = 0; i < 4; ++i) printable = printable && isprint(static_cast<int>((fourcc >> (8 * i)) & 0xff));
  if (printable)
    snprintf(sub, sizeof sub, " %c%c%c%c", static_cast<char>(fourcc), static_cast<char>(fourcc >> 8),
             static_cast<char>(fourcc >> 16), static_cast<char>(fourcc >> 24));
  else
    snprintf(sub, sizeof sub, " {%08lx}", fourcc);
  text += sub;
  char detail[96] = "";
  if (type.formattype == FORMAT_VideoInfo && type.pbFormat && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
    snprintf(detail, sizeof detail, " %ldx%ld image %lu", vih->bmiHeader.biWidth, vih->bmiHeader.biHeight,
             static_cast<unsigned long>(vih->bmiHeader.biSizeImage));
  } else if (type.formattype == FORMAT_WaveFormatEx && type.pbFormat && type.cbFormat >= sizeof(WAVEFORMATEX) - 2) {
    // The size test stops two bytes short because cbSize, the last field, is not read; a 16-byte
    // PCM block passes.
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    snprintf(detail, sizeof detail, " tag 0x%x %lu Hz %u ch %u bits", wfx->wFormatTag,
             static_cast<unsigned long>(wfx->nSamplesPerSec), wfx->nChannels, wfx->wBitsPerSample);
  }
  return text + detail;
}

HRESULT HostGraph::Build(const MediaStream& s, IBaseFilter* filter, const AM_MEDIA_TYPE* sinkType,
                         std::string* failure, Route route) {
  const GUID major = s.stream == Stream::Video ? MEDIATYPE_Video : MEDIATYPE_Audio;
  auto fail = [&](const std::string& step, HRESULT hr) {
    *failure = step + ": " + Hex(hr);
    return FAILED(hr) ? hr : E_FAIL;
  };
  HRESULT hr = m_graph.Create();
  if (FAILED(hr)) return fail("create the graph", hr);
  const std::wstring path = MediaPath(s.file);
  hr = m_graph.graph->AddSourceFilter(path.c_str(), L"source", m_source.ReleaseAndGetAddressOf());
  if (FAILED(hr)) return fail("AddSourceFilter", hr);

  CMediaType grabberType;
  // With no filter the grabber is the end that intelligent connect aims at, so its major type is
  // what selects the stream.
  if (!filter) grabberType.SetType(&major);
  hr = CreateLoggingGrabber(&log, filter ? sinkType : &grabberType, m_grabber.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr))
    hr = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          m_renderer.ReleaseAndGetVoidAddress());
  if (SUCCEEDED(hr)) hr = m_graph.Add(m_grabber.Get(), L"grabber");
  if (SUCCEEDED(hr)) hr = m_graph.Add(m_renderer.Get(), L"null renderer");
  if (SUCCEEDED(hr) && filter) {
    m_filter = ComPtr<IBaseFilter>(filter);
    hr = m_graph.Add(m_filter.Get(), L"filter under test");
  }
  if (FAILED(hr)) return fail("add the grabber, renderer and filter", hr);

  IBaseFilter* first = filter ? filter : m_grabber.Get();
  {
    // Pins go before the graph does: the platform's parsers free theirs when taken out.
    ComPtr<IPin> in = FindPin(first, PINDIR_INPUT);
    if (!in) return fail("find the input pin", E_FAIL);
    hr = (filter && route == Route::FromParser) ? ConnectFromParser(in.Get(), major, failure)
                                                : ConnectStream(in.Get(), major, failure);
    if (FAILED(hr)) return hr;
  }
  if (filter) {
    ComPtr<IPin> out = FindPin(filter, PINDIR_OUTPUT);
    ComPtr<IPin> in = FindPin(m_grabber.Get(), PINDIR_INPUT);
    // A direct connection keeps the graph manager from putting a converter in between, so the
    // grabber logs the filter's own output. The null type leaves the format to the two pins.
    hr = (out && in) ? m_graph.graph->ConnectDirect(out.Get(), in.Get(), nullptr) : E_FAIL;
    if (FAILED(hr)) return fail("connect our output to the grabber", hr);
  }
  hr = m_graph.Connect(m_grabber.Get(), m_renderer.Get());
  if (FAILED(hr)) return fail("connect the grabber to the null renderer", hr);
  return S_OK;
}

// Lets the graph manager choose first and checks the outcome. If the input got another major type,
// it is disconnected and the upstream filter's free output pins are searched for one that offers
// the right type.
HRESULT HostGraph::ConnectStream(IPin* in, const GUID& major, std::string* failure) {
  ComPtr<IPin> sourceOut = FindPin(m_source.Get(), PINDIR_OUTPUT);
  if (!sourceOut) {
    *failure = "the file's source has no output pin";
    return E_FAIL;
  }
  HRESULT hr = m_graph.graph->Connect(sourceOut.Get(), in);
  if (FAILED(hr)) {
    *failure = "intelligent connect from the file's source: " + Hex(hr);
    return hr;
  }
  CMediaType type;
  hr = ConnectionType(in, &type);
  if (FAILED(hr)) {
    *failure = "intelligent connect left the input without a type: " + Hex(hr);
    return E_FAIL;
  }
  // Comes before the major type test, or a byte stream would be taken for another of the file's
  // streams and reconnected.
  if (type.majortype == MEDIATYPE_Stream) {
    *failure = "the input took the file source's byte stream (" + Describe(type) + ")";
    return E_FAIL;
  }
  if (type.majortype == major) return S_OK;
  // Another of the file's streams: take the parser's pin of the chosen one.
  ComPtr<IPin> peer = PeerOf(in);
  ComPtr<IBaseFilter> parser = peer ? OwnerOf(peer.Get()) : nullptr;
  if (!parser) {
    *failure = "the input is connected to no parser";
    return E_FAIL;
  }
  // Disconnect breaks one side only, so both pins need the call; peer was fetched earlier because
  // only a standing connection leads to it.
  m_graph.graph->Disconnect(peer.Get());
  m_graph.graph->Disconnect(in);
  ComPtr<IEnumPins> pins;
  if (FAILED(parser->EnumPins(pins.ReleaseAndGetAddressOf()))) return E_FAIL;
  ComPtr<IPin> pin;
  while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    PIN_DIRECTION dir;
    if (FAILED(pin->QueryDirection(&dir)) || dir != PINDIR_OUTPUT || PeerOf(pin.Get()) || !Offers(pin.Get(), major))
      continue;
    // The first matching pin decides: if it cannot be connected, later pins are not tried.
    hr = m_graph.graph->Connect(pin.Get(), in);
    if (FAILED(hr)) {
      *failure = "intelligent connect from the parser's pin of the stream: " + Hex(hr);
      return hr;
    }
    return S_OK;
  }
  *failure = "the parser has no pin of the stream";
  return E_FAIL;
}

// A temporary grabber that accepts only the wanted major type makes the graph manager build the
// path to the right stream; the pin that feeds it is then connected to in instead.
HRESULT HostGraph::ConnectFromParser(IPin* in, const GUID& major, std::string* failure) {
  SampleLog unused;
  CMediaType type(&major);
  ComPtr<IBaseFilter> stand;
  HRESULT hr = CreateLoggingGrabber(&unused, &type, stand.ReleaseAndGetAddressOf());
  if (SUCCEEDED(hr)) hr = m_graph.Add(stand.Get(), L"stand-in");
  if (FAILED(hr)) {
    *failure = "add the stand-in grabber: " + Hex(hr);
    return hr;
  }
  {
    ComPtr<IPin> standIn = FindPin(stand.Get(), PINDIR_INPUT);
    ComPtr<IPin> sourceOut = FindPin(m_source.Get(), PINDIR_OUTPUT);
    hr = (standIn && sourceOut) ? m_graph.graph->Connect(sourceOut.Get(), standIn.Get()) : E_FAIL;
    if (FAILED(hr)) {
      *failure = "intelligent connect from the file's source to the stand-in: " + Hex(hr);
      return hr;
    }
    ComPtr<IPin> parserOut = PeerOf(standIn.Get());
    m_graph.graph->Disconnect(parserOut.Get());
    m_graph.graph->Disconnect(standIn.Get());
    hr = m_graph.graph->Connect(parserOut.Get(), in);
    if (FAILED(hr)) {
      *failure = "intelligent connect from the parser's pin of the stream: " + Hex(hr);
      return hr;
    }
  }
  m_graph.graph->RemoveFilter(stand.Get());
  return S_OK;
}

HRESULT HostGraph::RunToCompletion(DWORD timeoutMs) {
  ComPtr<IMediaEvent> events;
  HRESULT hr = m_graph.graph.As(IID_IMediaEvent, &events);
  if (SUCCEEDED(hr)) hr = m_graph.control->Run();
  if (SUCCEEDED(hr)) hr = WaitForGraphCompletion(events.Get(), timeoutMs);
  // Stop is called even after a failed or timed-out run. E_PENDING is a failure code, so a Stop
  // that has not returned is not taken for success.
  HRESULT stopped = E_PENDING;
  CallBounded([&] { stopped = m_graph.control->Stop(); }, kStopBoundMs, "IMediaControl::Stop");
  // The run's error outranks the stop's; S_OK needs a completed run and a Stop that gave S_OK.
  return FAILED(hr) ? hr : stopped;
}

HRESULT HostGraph::InputType(CMediaType* type) const {
  ComPtr<IPin> in = FindPin(m_filter ? m_filter.Get() : m_grabber.Get(), PINDIR_INPUT, true);
  return ConnectionType(in.Get(), type);
}

HRESULT HostGraph::OutputType(CMediaType* type) const {
  if (!m_filter) return InputType(type);
  ComPtr<IPin> out = FindPin(m_filter.Get(), PINDIR_OUTPUT, true);
  return ConnectionType(out.Get(), type);
}

std::string HostGraph::Inserted() const {
  std::string names;
  ComPtr<IEnumFilters> filters;
  if (!m_graph.graph || FAILED(m_graph.graph->EnumFilters(filters.ReleaseAndGetAddressOf()))) return names;
  ComPtr<IBaseFilter> f;
  while (filters->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
    // Filters are left out by pointer, not by name; the source that AddSourceFilter chose stays in
    // the list.
    if (f.Get() == m_filter.Get() || f.Get() == m_grabber.Get() || f.Get() == m_renderer.Get()) continue;
    FILTER_INFO info = {};
    if (FAILED(f->QueryFilterInfo(&info))) continue;
    // QueryFilterInfo adds a reference to the graph; without this release the graph would live on
    // after Release.
    if (info.pGraph) info.pGraph->Release();
    if (!names.empty()) names += ", ";
    names += Narrowed(info.achName);
  }
  return names;
}

// The graph lets go before these references are dropped. log is not touched, so its samples can
// still be read afterwards.
void HostGraph::Release() {
  m_graph.Release();
  for (ComPtr<IBaseFilter>* f : {&m_source, &m_filter, &m_grabber, &m_renderer}) f->Reset();
}

}  // namespace mivo_test
