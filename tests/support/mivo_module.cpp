#include "mivo_module.h"

#include <cstdio>
#include <vector>

namespace mivo_test {

std::wstring ExeDirectory() {
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring dir(path, n);
  size_t slash = dir.find_last_of(L"\\/");
  return slash == std::wstring::npos ? L"." : dir.substr(0, slash);
}

std::wstring MivoPath() { return ExeDirectory() + L"\\mivo.ax"; }

HMODULE MivoModule() {
  static HMODULE module = LoadLibraryW(MivoPath().c_str());
  return module;
}

HRESULT MivoGetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
  using Fn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(MivoModule(), "DllGetClassObject")));
  if (!fn) return E_FAIL;
  return fn(clsid, iid, ppv);
}

HRESULT MivoCreate(REFCLSID clsid, REFIID iid, void** ppv, IUnknown* pOuter) {
  IClassFactory* factory = nullptr;
  HRESULT hr = MivoGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(pOuter, iid, ppv);
  factory->Release();
  return hr;
}

HRESULT MivoCanUnloadNow() {
  using Fn = HRESULT(STDAPICALLTYPE*)();
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(MivoModule(), "DllCanUnloadNow")));
  if (!fn) return E_FAIL;
  return fn();
}

HRESULT Graph::Create() {
  HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&graph));
  if (FAILED(hr)) return hr;
  hr = graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
  if (FAILED(hr)) return hr;
  hr = graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&mediaFilter));
  if (FAILED(hr)) return hr;
  // No clock: samples flow as fast as the filters take them.
  return mediaFilter->SetSyncSource(nullptr);
}

HRESULT Graph::Add(IBaseFilter* filter, const wchar_t* name) { return graph->AddFilter(filter, name); }

IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION dir, bool includeConnected) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins))) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION d;
    IPin* peer = nullptr;
    pin->QueryDirection(&d);
    bool free = pin->ConnectedTo(&peer) == VFW_E_NOT_CONNECTED;
    if (peer) peer->Release();
    if (d == dir && (free || includeConnected))
      found = pin;
    else
      pin->Release();
  }
  pins->Release();
  return found;
}

HRESULT Graph::Connect(IBaseFilter* from, IBaseFilter* to, const AM_MEDIA_TYPE* pmt) {
  IPin* out = FindPin(from, PINDIR_OUTPUT);
  IPin* in = FindPin(to, PINDIR_INPUT);
  HRESULT hr = (out && in) ? graph->ConnectDirect(out, in, pmt) : E_FAIL;
  if (out) out->Release();
  if (in) in->Release();
  return hr;
}

HRESULT Graph::AddChain(IBaseFilter* source, IBaseFilter* filter, const wchar_t* filterName, IBaseFilter* sink,
                        const AM_MEDIA_TYPE* type) {
  HRESULT hr = Add(source, L"source");
  if (SUCCEEDED(hr)) hr = Add(filter, filterName);
  if (SUCCEEDED(hr)) hr = Add(sink, L"sink");
  if (SUCCEEDED(hr)) hr = Connect(source, filter, type);
  if (SUCCEEDED(hr)) hr = Connect(filter, sink);
  return hr;
}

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
    IFileSourceFilter* file = nullptr;
    hr = (*reader)->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
      hr = file->Load(path.c_str(), nullptr);
      file->Release();
    }
  }
  if (SUCCEEDED(hr)) hr = Add(*parser, L"parser");
  if (SUCCEEDED(hr)) hr = Connect(*reader, *parser);
  return hr;
}

std::wstring TempFilePath(const wchar_t* name) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + name;
}

void Graph::Release() {
  if (control) control->Stop();
  if (mediaFilter) mediaFilter->Release();
  if (control) control->Release();
  if (graph) {
    // Take every filter out so the graph's references go before ours are checked.
    IEnumFilters* filters = nullptr;
    if (SUCCEEDED(graph->EnumFilters(&filters))) {
      std::vector<IBaseFilter*> all;
      IBaseFilter* f = nullptr;
      while (filters->Next(1, &f, nullptr) == S_OK) all.push_back(f);
      filters->Release();
      for (IBaseFilter* each : all) {
        graph->RemoveFilter(each);
        each->Release();
      }
    }
    graph->Release();
  }
  graph = nullptr;
  control = nullptr;
  mediaFilter = nullptr;
}

bool WriteWavFile(const std::wstring& path, int rate, int channels, const std::vector<int16_t>& samples) {
  FILE* f = _wfopen(path.c_str(), L"wb");
  if (!f) return false;
  auto u32 = [&](uint32_t v) { fwrite(&v, 4, 1, f); };
  auto u16 = [&](uint16_t v) { fwrite(&v, 2, 1, f); };
  uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  fwrite("RIFF", 1, 4, f);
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
