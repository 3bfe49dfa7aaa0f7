#include "platform_sinks.h"

#include <cstdio>

#include "errors.h"
#include "hresult_names.h"
#include "media_format.h"
#include "pipeline_graph.h"
#include "stream_file_writer.h"

namespace mivograph {

namespace {

// {E2510970-F137-11CE-8B67-00AA00A3F1A6} and {8596E5F0-0DA5-11D0-BD21-00A0C911CE86}, spelled
// out so the element does not depend on which names a header set carries.
const CLSID kClsidAviMux = {0xe2510970, 0xf137, 0x11ce, {0x8b, 0x67, 0x00, 0xaa, 0x00, 0xa3, 0xf1, 0xa6}};
const CLSID kClsidFileWriter = {0x8596e5f0, 0x0da5, 0x11d0, {0xbd, 0x21, 0x00, 0xa0, 0xc9, 0x11, 0xce, 0x86}};

std::string FilterName(IBaseFilter* filter) {
  FILTER_INFO info = {};
  if (FAILED(filter->QueryFilterInfo(&info))) return "?";
  if (info.pGraph) info.pGraph->Release();
  return Narrow(info.achName);
}

bool InList(const std::vector<IBaseFilter*>& list, IBaseFilter* f) {
  for (IBaseFilter* g : list)
    if (g == f) return true;
  return false;
}

std::vector<IBaseFilter*> GraphFilters(IGraphBuilder* graph) {
  std::vector<IBaseFilter*> filters;
  IEnumFilters* e = nullptr;
  if (FAILED(graph->EnumFilters(&e))) return filters;
  IBaseFilter* f = nullptr;
  while (e->Next(1, &f, nullptr) == S_OK) filters.push_back(f);
  e->Release();
  return filters;
}

void ReleaseAll(std::vector<IBaseFilter*>& filters) {
  for (IBaseFilter* f : filters) f->Release();
  filters.clear();
}

// Why an audio stream finds no renderer on a machine without a sound device: the platform's
// DirectSound renderer is the one that would take it, and it cannot be created.
std::string AudioRendererNote(IPin* out) {
  AM_MEDIA_TYPE* mt = nullptr;
  IEnumMediaTypes* types = nullptr;
  bool audio = false;
  if (SUCCEEDED(out->EnumMediaTypes(&types)) && types) {
    if (types->Next(1, &mt, nullptr) == S_OK && mt) {
      audio = IsEqualGUID(mt->majortype, MEDIATYPE_Audio);
      DeleteMediaType(mt);
    }
    types->Release();
  }
  if (!audio) return std::string();
  IBaseFilter* dsound = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_DSoundRender, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&dsound));
  if (dsound) dsound->Release();
  if (SUCCEEDED(hr)) return std::string();
  return "; the platform's DirectSound Renderer cannot be created (" + HresultName(hr) +
         "): no audio device, or Wine's audio driver is off";
}

bool WriterPinOffersStream(IBaseFilter* writer) {
  IPin* pin = FirstFreePin(writer, PINDIR_INPUT);
  if (!pin) return false;
  IStream* stream = nullptr;
  bool offers = SUCCEEDED(pin->QueryInterface(IID_IStream, reinterpret_cast<void**>(&stream)));
  if (stream) stream->Release();
  pin->Release();
  return offers;
}

}  // namespace

void CreateAviSink(const std::string& path, Element* e) {
  e->kind = Element::Kind::AviSink;
  wchar_t full[MAX_PATH];
  DWORD len = GetFullPathNameW(Widen(path).c_str(), MAX_PATH, full, nullptr);
  if (len == 0 || len >= MAX_PATH) Fail("avisink: cannot resolve '" + path + "'");
  e->filePath = full;
  HRESULT hr = CoCreateInstance(kClsidAviMux, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(&e->input));
  if (FAILED(hr)) Fail("avisink: cannot create the platform's AVI Mux: " + HresultName(hr));
  hr = CoCreateInstance(kClsidFileWriter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        reinterpret_cast<void**>(&e->output));
  if (FAILED(hr)) Fail("avisink: cannot create the platform's File Writer: " + HresultName(hr));
  if (WriterPinOffersStream(e->output)) {
    IFileSinkFilter* sink = nullptr;
    hr = e->output->QueryInterface(IID_IFileSinkFilter, reinterpret_cast<void**>(&sink));
    if (SUCCEEDED(hr)) {
      hr = sink->SetFileName(full, nullptr);
      sink->Release();
    }
    if (FAILED(hr)) Fail("avisink: the File Writer refuses '" + path + "': " + HresultName(hr));
    // The File Writer opens the file only when paused: fail now, before anything runs.
    FILE* f = _wfopen(full, L"wb");
    if (!f) Fail("avisink: cannot create '" + path + "': " + strerror(errno));
    fclose(f);
    e->through = "AVI Mux, File Writer";
  } else {
    // The mux seeks through IStream on its downstream pin; a File Writer without it (Wine 8's)
    // makes the mux fault on its first sample, so the host writes the file itself.
    e->output->Release();
    std::string error;
    e->output = CStreamFileWriter::Create(full, &error);
    if (!e->output) Fail("avisink: cannot create '" + path + "': " + error);
    e->through = "AVI Mux, mivograph's stream writer (the platform's File Writer offers no IStream)";
    e->needsRunningSource = true;
  }
  e->takes = "what the platform's AVI Mux takes (video with a VIDEOINFOHEADER, audio with a WAVEFORMATEX)";
}

void ConnectAviSinkWriter(IGraphBuilder* graph, Element& e) {
  IPin* out = FirstFreePin(e.input, PINDIR_OUTPUT);
  IPin* in = FirstFreePin(e.output, PINDIR_INPUT);
  HRESULT hr = out && in ? graph->ConnectDirect(out, in, nullptr) : E_UNEXPECTED;
  if (out) out->Release();
  if (in) in->Release();
  if (FAILED(hr)) Fail("avisink: cannot connect the AVI Mux to the File Writer: " + HresultName(hr));
}

void RenderPin(IGraphBuilder* graph, IPin* out, const std::string& fromLabel, Element& e) {
  std::vector<IBaseFilter*> before = GraphFilters(graph);
  HRESULT hr = graph->Render(out);
  std::vector<IBaseFilter*> after = GraphFilters(graph);
  // The graph manager may leave what it tried in the graph; they go with the element either way.
  for (IBaseFilter* f : after) {
    if (InList(before, f)) continue;
    f->AddRef();
    e.added.push_back(f);
  }
  ReleaseAll(before);
  ReleaseAll(after);
  if (FAILED(hr)) {
    Fail("render: the platform has no renderer for " + fromLabel + "'s stream (" + OfferedTypes(out) +
         "): IGraphBuilder::Render gave " + HresultName(hr) + AudioRendererNote(out));
  }
  for (IBaseFilter* f : e.added) e.through += (e.through.empty() ? "" : ", ") + FilterName(f);
}

}  // namespace mivograph
