/*
 * Assembles, connects and dismantles the filter graphs of the tests, and writes the WAV files that
 * feed them. Create comes first, since the other steps use its interfaces, and filters are added
 * before they are connected. Errors come back as the HRESULT of the first step that failed, with
 * no rollback; Release does the cleaning up.
 */
#include "mivo_module.h"

#include <cstdio>
#include <vector>

namespace mivo_test {

HRESULT Graph::Create() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                graph.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = graph.As(IID_IMediaControl, &control);
  if (FAILED(hr)) return hr;
  hr = graph.As(IID_IMediaFilter, &mediaFilter);
  if (FAILED(hr)) return hr;
  // No clock: samples flow as fast as the filters take them.
  return mediaFilter->SetSyncSource(nullptr);
}

HRESULT Graph::Add(IBaseFilter* filter, const wchar_t* name) { return graph->AddFilter(filter, name); }

HRESULT Graph::Connect(IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* pmt) {
  ComPtr<IPin> out = FindPin(from, PINDIR_OUTPUT);
  ComPtr<IPin> in = FindPin(to, PINDIR_INPUT);
  // ConnectDirect inserts no converter between the two filters, so the test exercises exactly this
  // pair or fails.
  return (out && in) ? graph->ConnectDirect(out.Get(), in.Get(), pmt) : E_FAIL;
}

// The type constrains only the link from source to filter; the filter and the sink agree on theirs
// themselves.
HRESULT Graph::AddChain(IBaseFilter* source, IBaseFilter* filter, const wchar_t* filterName, IBaseFilter* sink,
                        const AM_MEDIA_TYPE* type) {
  HRESULT hr = Add(source, L"source");
  if (SUCCEEDED(hr)) hr = Add(filter, filterName);
  if (SUCCEEDED(hr)) hr = Add(sink, L"sink");
  if (SUCCEEDED(hr)) hr = Connect(source, filter, type);
  if (SUCCEEDED(hr)) hr = Connect(filter, sink);
  return hr;
}

// The caller owns both references. After a failure either may already be set, so release whichever
// is not null.
HRESULT Graph::AddFileSource(const std::wstring& path, REFCLSID parserClsid, IBaseFilter** reader,
                             IBaseFilter** parser) {
  *reader = nullptr;
  *parser = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                reinterpret_cast<void**>(reader));
  if (SUCCEEDED(hr))
    hr =
        CoCreateInstance(parserClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(parser));
  if (SUCCEEDED(hr)) hr = Add(*reader, L"reader");
  if (SUCCEEDED(hr)) {
    ComPtr<IFileSourceFilter> file;
    hr = (*reader)->QueryInterface(IID_IFileSourceFilter, file.ReleaseAndGetVoidAddress());
    // The file is loaded before the connection because the reader has no output pin until it has a
    // file.
    if (SUCCEEDED(hr)) hr = file->Load(path.c_str(), nullptr);
  }
  if (SUCCEEDED(hr)) hr = Add(*parser, L"parser");
  if (SUCCEEDED(hr)) hr = Connect(*reader, *parser);
  return hr;
}

std::wstring TempFilePath(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // GetTempPathW ends its result with a backslash, so the name follows directly.
  return std::wstring(temp) + name;
}

void Graph::Release() {
  // Stopping comes first, so that no filter is still streaming when it is removed.
  if (control) control->Stop();
  mediaFilter.Reset();
  control.Reset();
  if (graph) {
    // Take every filter out so the graph's references go before ours are checked.
    ComPtr<IEnumFilters> filters;
    if (SUCCEEDED(graph->EnumFilters(filters.ReleaseAndGetAddressOf()))) {
      // The filters are collected first because RemoveFilter changes the graph's list, which would
      // put a live enumerator out of step.
      std::vector<ComPtr<IBaseFilter>> all;
      ComPtr<IBaseFilter> f;
      while (filters->Next(1, f.ReleaseAndGetAddressOf(), nullptr) == S_OK) all.push_back(std::move(f));
      filters.Reset();
      for (const ComPtr<IBaseFilter>& each : all) graph->RemoveFilter(each.Get());
    }
    graph.Reset();
  }
}

// Writes a 44-byte header, then the 16-bit samples, which are interleaved and counted over all
// channels. Four stereo samples, that is two frames, give dataBytes 8; at 44100 Hz the header
// states 176400 bytes per second and 4 per frame.
bool WriteWavFile(const std::wstring& path, int rate, int channels, const std::vector<int16_t>& samples) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  fwrite("RIFF", 1, 4, f);
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data chunk's header make 36.
  u32(36 + dataBytes);
  fwrite("WAVEfmt ", 1, 8, f);
  u32(16);
  u16(1);
  u16(static_cast<uint16_t>(channels));
  u32(static_cast<uint32_t>(rate));
  u32(static_cast<uint32_t>(rate * channels * 2));
  u16(static_cast<uint16_t>(channels * 2));
  u16(16);
  fwrite("data", 1, 4, f);
  u32(dataBytes);
  fwrite(samples.data(), 2, samples.size(), f);
  return fclose(f) == 0;
}

}  // namespace mivo_test
