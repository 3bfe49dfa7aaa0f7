// Tiny filters built on the base classes, for the base classes' own tests: a copying transform,
// an in-place transform, a sink with allocator rules of its own, an event recorder standing in
// for the graph, and a thread whose end a test waits for with a bound.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "media_types.h"
#include "streams.h"
#include "test_sink.h"
#include "test_source.h"
#include "stub_filter_graph.h"

namespace mivo_test {

using namespace mivo_test;

constexpr DWORD kBound = 5000;  // ms; any wait longer than this is a hang

// Two audio subtypes the copy filter can offer beside the input's own.
// {6D69766F-0001-4000-8000-000000000001}
static const GUID kSubtypeAlt1 = {0x6d69766f, 0x0001, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
// {6D69766F-0002-4000-8000-000000000002}
static const GUID kSubtypeAlt2 = {0x6d69766f, 0x0002, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

inline CMediaType Pcm() { return PcmType(44100, 2); }

// What a test filter counts and how it answers, shared by both kinds.
struct Probe {
  volatile LONG starts = 0;
  volatile LONG stops = 0;
  volatile LONG transforms = 0;
  HRESULT startResult = S_OK;
  HRESULT transformResult = S_OK;
  HANDLE hReceiving = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // set when Receive is entered
  IMediaSample* lastReceived = nullptr;                             // not counted; identity only
  IMediaSample* lastTransformed = nullptr;
  bool inputTouched = false;  // the received buffer itself was changed
  Probe() = default;
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() { CloseHandle(hReceiving); }
};

// Copies every payload into a new output buffer; offers the input's type, or that type under
// each of outputSubtypes in turn.
class CCopyFilter : public CTransformFilter {
 public:
  static CCopyFilter* Create() {
    auto* f = new CCopyFilter();
    f->AddRef();
    return f;
  }
  IPin* In() { return GetPin(0); }
  IPin* Out() { return GetPin(1); }

  Probe probe;
  long bufferCount = 2;
  long bufferSize = 4096;
  std::vector<GUID> outputSubtypes;
  ALLOCATOR_PROPERTIES lastRequest = {};

  HRESULT CheckInputType(const CMediaType* mt) override {
    return mt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override {
    return in->majortype == out->majortype ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
  }
  HRESULT GetMediaType(int i, CMediaType* mt) override {
    if (i < 0) return E_INVALIDARG;
    const size_t n = outputSubtypes.empty() ? 1 : outputSubtypes.size();
    if (static_cast<size_t>(i) >= n) return VFW_S_NO_MORE_ITEMS;
    HRESULT hr = mt->Set(InputPin()->CurrentMediaType());
    if (FAILED(hr)) return hr;
    if (!outputSubtypes.empty()) mt->SetSubtype(&outputSubtypes[static_cast<size_t>(i)]);
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* request) override {
    lastRequest = *request;
    ALLOCATOR_PROPERTIES want = *request;
    if (want.cBuffers < bufferCount) want.cBuffers = bufferCount;
    if (want.cbBuffer < bufferSize) want.cbBuffer = bufferSize;
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = alloc->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    return actual.cBuffers >= want.cBuffers && actual.cbBuffer >= want.cbBuffer ? S_OK : E_FAIL;
  }
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override {
    InterlockedIncrement(&probe.transforms);
    probe.lastTransformed = out;
    BYTE* src = nullptr;
    BYTE* dst = nullptr;
    if (FAILED(in->GetPointer(&src)) || FAILED(out->GetPointer(&dst))) return E_UNEXPECTED;
    const long n = in->GetActualDataLength();
    if (n < 0 || n > out->GetSize()) return E_UNEXPECTED;
    if (n > 0) memcpy(dst, src, static_cast<size_t>(n));
    out->SetActualDataLength(n);
    return probe.transformResult;
  }
  HRESULT Receive(IMediaSample* sample) MIVO_REQUIRES(m_csReceive) override {
    probe.lastReceived = sample;
    SetEvent(probe.hReceiving);
    return CTransformFilter::Receive(sample);
  }
  HRESULT StartStreaming() override {
    InterlockedIncrement(&probe.starts);
    return probe.startResult;
  }
  HRESULT StopStreaming() override {
    InterlockedIncrement(&probe.stops);
    return S_OK;
  }

 private:
  CCopyFilter() : CTransformFilter(L"Copy filter", nullptr, GUID_NULL) {}
};

// Adds 1 to every byte of the sample it is given, in place.
class CTouchFilter : public CTransInPlaceFilter {
 public:
  static CTouchFilter* Create() {
    HRESULT hr = S_OK;
    auto* f = new CTouchFilter(&hr);
    f->AddRef();
    return f;
  }
  IPin* In() { return GetPin(0); }
  IPin* Out() { return GetPin(1); }

  Probe probe;

  HRESULT CheckInputType(const CMediaType*) override { return S_OK; }
  HRESULT Transform(IMediaSample* sample) override {
    InterlockedIncrement(&probe.transforms);
    probe.lastTransformed = sample;
    BYTE* p = nullptr;
    if (FAILED(sample->GetPointer(&p))) return E_UNEXPECTED;
    const long n = sample->GetActualDataLength();
    for (long i = 0; i < n; ++i) ++p[i];
    return probe.transformResult;
  }
  HRESULT Receive(IMediaSample* sample) MIVO_REQUIRES(m_csReceive) override {
    probe.lastReceived = sample;
    SetEvent(probe.hReceiving);
    BYTE* p = nullptr;
    const long n = sample->GetActualDataLength();
    std::vector<uint8_t> before;
    if (SUCCEEDED(sample->GetPointer(&p)) && n > 0) before.assign(p, p + n);
    HRESULT hr = CTransInPlaceFilter::Receive(sample);
    probe.inputTouched = !before.empty() && memcmp(before.data(), p, before.size()) != 0;
    return hr;
  }
  HRESULT StartStreaming() override {
    InterlockedIncrement(&probe.starts);
    return probe.startResult;
  }
  HRESULT StopStreaming() override {
    InterlockedIncrement(&probe.stops);
    return S_OK;
  }

 private:
  explicit CTouchFilter(HRESULT* phr) : CTransInPlaceFilter(L"Touch filter", nullptr, GUID_NULL, phr, true) {}
};

// How a CAllocSink answers allocator negotiation.
enum class AllocPolicy {
  OffersOwnTakesAny,  // GetAllocator hands out its own; NotifyAllocator takes any
  OffersNone,         // GetAllocator fails; NotifyAllocator takes any
  RefusesOwn,         // GetAllocator hands out its own, but NotifyAllocator refuses it
  InsistsOnOwn,       // NotifyAllocator takes only its own
};

class CAllocSink;

class CAllocSinkPin : public CBaseInputPin {
 public:
  CAllocSinkPin(CAllocSink* sink, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
  STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP BeginFlush() override { return CBaseInputPin::BeginFlush(); }
  STDMETHODIMP EndFlush() override { return CBaseInputPin::EndFlush(); }

 private:
  CAllocSink* m_pSink;
};

// A sink whose allocator rules a test chooses; it records the payloads it receives.
class CAllocSink : public CBaseFilter {
 public:
  static CAllocSink* Create(AllocPolicy policy) {
    auto* s = new CAllocSink(policy);
    s->AddRef();
    return s;
  }
  ~CAllocSink() override {
    delete m_pPin;
    if (own) own->Release();
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  IPin* In() { return m_pPin; }
  IMemAllocator* Notified() { return m_pPin->PeekAllocator(); }
  std::vector<std::vector<uint8_t>> Payloads() {
    CAutoLock lock(&m_csData);
    return payloads;
  }

  const AllocPolicy policy;
  IMemAllocator* own = nullptr;
  long notifyCalls = 0;

 private:
  friend class CAllocSinkPin;
  explicit CAllocSink(AllocPolicy p) : CBaseFilter(L"Allocator sink", nullptr, &m_csFilter, GUID_NULL), policy(p) {
    HRESULT hr = S_OK;
    m_pPin = new CAllocSinkPin(this, &m_csFilter, &hr);
    CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                     reinterpret_cast<void**>(&own));
  }
  CCritSec m_csFilter;
  CCritSec m_csData;
  CAllocSinkPin* m_pPin;
  std::vector<std::vector<uint8_t>> payloads;
};

inline CAllocSinkPin::CAllocSinkPin(CAllocSink* sink, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin(L"Allocator sink pin", sink, lock, phr, L"In"), m_pSink(sink) {}

inline STDMETHODIMP CAllocSinkPin::GetAllocator(IMemAllocator** ppAllocator) {
  if (!ppAllocator) return E_POINTER;
  *ppAllocator = nullptr;
  if (m_pSink->policy == AllocPolicy::OffersNone || !m_pSink->own) return VFW_E_NO_ALLOCATOR;
  *ppAllocator = m_pSink->own;
  m_pSink->own->AddRef();
  return S_OK;
}

inline STDMETHODIMP CAllocSinkPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) {
  ++m_pSink->notifyCalls;
  const bool isOwn = pAllocator == m_pSink->own;
  if (m_pSink->policy == AllocPolicy::RefusesOwn && isOwn) return E_FAIL;
  if (m_pSink->policy == AllocPolicy::InsistsOnOwn && !isOwn) return E_FAIL;
  return CBaseInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

inline STDMETHODIMP CAllocSinkPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  BYTE* p = nullptr;
  const long n = pSample->GetActualDataLength();
  std::vector<uint8_t> bytes;
  if (SUCCEEDED(pSample->GetPointer(&p)) && n > 0) bytes.assign(p, p + n);
  CAutoLock lock(&m_pSink->m_csData);
  m_pSink->payloads.push_back(std::move(bytes));
  return S_OK;
}

// Stands in for the graph manager where a test needs the events a filter sends.
class CEventRecorder : public CStubFilterGraph, public IMediaEventSink {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IFilterGraph) {
      *ppv = static_cast<IFilterGraph*>(this);
    } else if (riid == IID_IMediaEventSink) {
      *ppv = static_cast<IMediaEventSink*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return CStubFilterGraph::AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return CStubFilterGraph::Release(); }
  STDMETHODIMP Notify(LONG code, LONG_PTR, LONG_PTR) override {
    CAutoLock lock(&m_cs);
    events.push_back(code);
    return S_OK;
  }
  long Count(LONG code) {
    CAutoLock lock(&m_cs);
    long n = 0;
    for (LONG e : events) n += e == code;
    return n;
  }

 private:
  CCritSec m_cs;
  std::vector<LONG> events;
};

// Runs fn on a thread of its own, inside the multithreaded apartment.
class CTestThread {
 public:
  explicit CTestThread(std::function<HRESULT()> fn) : m_state(std::make_shared<State>()) {
    m_state->fn = std::move(fn);
    auto* keep = new std::shared_ptr<State>(m_state);
    m_hThread = CreateThread(nullptr, 0, Proc, keep, 0, nullptr);
    if (!m_hThread) delete keep;
  }
  ~CTestThread() {
    if (!m_hThread) return;
    // A test releases every wait before this; a thread still stuck is reported and left behind.
    if (WaitForSingleObject(m_hThread, kBound) != WAIT_OBJECT_0) ADD_FAILURE() << "a test thread never returned";
    CloseHandle(m_hThread);
  }
  CTestThread(const CTestThread&) = delete;
  CTestThread& operator=(const CTestThread&) = delete;

  bool Wait(DWORD ms = kBound) { return m_hThread && WaitForSingleObject(m_hThread, ms) == WAIT_OBJECT_0; }
  HRESULT Result() const { return m_state->result; }

 private:
  struct State {
    std::function<HRESULT()> fn;
    std::atomic<HRESULT> result{E_PENDING};
  };
  static DWORD WINAPI Proc(LPVOID pv) {
    auto* keep = static_cast<std::shared_ptr<State>*>(pv);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    (*keep)->result = (*keep)->fn();
    CoUninitialize();
    delete keep;
    return 0;
  }
  std::shared_ptr<State> m_state;
  HANDLE m_hThread = nullptr;
};

// A sample payload a test can recognise.
inline std::vector<uint8_t> Bytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

inline SampleSpec Spec(size_t n, uint8_t first, REFERENCE_TIME start = 0) {
  SampleSpec s;
  s.payload = Bytes(n, first);
  s.start = start;
  s.stop = start + 100000;
  return s;
}

// Every test leaves the module's live-object count where it found it.
class BaseClassesTest : public ::testing::Test {
 protected:
  void SetUp() override { m_live = CBaseObject::ObjectsActive(); }
  void TearDown() override { EXPECT_EQ(CBaseObject::ObjectsActive(), m_live) << "objects leaked"; }

  ComInit m_com;
  LONG m_live = 0;
};

}  // namespace mivo_test
