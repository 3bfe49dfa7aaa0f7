// A media sample built by hand, for tests that hand a filter's input pin what an upstream filter
// might: any buffer pointer (null too), any size, any actual length (even more than the buffer
// holds), times of the test's choosing. No IMediaSample2, so the input pin reads each property
// itself. It lives on the test's stack; refs shows whether the filter kept a reference.
#pragma once
#include "streams.h"

namespace mivo_test {

class CHandSample : public IMediaSample {
 public:
  CHandSample(BYTE* data, long size, long actual, REFERENCE_TIME start, REFERENCE_TIME stop)
      : m_data(data), m_size(size), m_actual(actual), m_start(start), m_stop(stop) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *ppv = static_cast<IMediaSample*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs); }
  STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs); }
  STDMETHODIMP GetPointer(BYTE** pp) override {
    *pp = m_data;
    return S_OK;
  }
  STDMETHODIMP_(long) GetSize() override { return m_size; }
  STDMETHODIMP GetTime(REFERENCE_TIME* pStart, REFERENCE_TIME* pStop) override {
    *pStart = m_start;
    *pStop = m_stop;
    return S_OK;
  }
  STDMETHODIMP SetTime(REFERENCE_TIME*, REFERENCE_TIME*) override { return S_OK; }
  STDMETHODIMP IsSyncPoint() override { return S_OK; }
  STDMETHODIMP SetSyncPoint(BOOL) override { return S_OK; }
  STDMETHODIMP IsPreroll() override { return S_FALSE; }
  STDMETHODIMP SetPreroll(BOOL) override { return S_OK; }
  STDMETHODIMP_(long) GetActualDataLength() override { return m_actual; }
  STDMETHODIMP SetActualDataLength(long) override { return S_OK; }
  STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** pp) override {
    *pp = nullptr;
    return S_FALSE;
  }
  STDMETHODIMP SetMediaType(AM_MEDIA_TYPE*) override { return S_OK; }
  STDMETHODIMP IsDiscontinuity() override { return S_FALSE; }
  STDMETHODIMP SetDiscontinuity(BOOL) override { return S_OK; }
  STDMETHODIMP GetMediaTime(LONGLONG*, LONGLONG*) override { return VFW_E_MEDIA_TIME_NOT_SET; }
  STDMETHODIMP SetMediaTime(LONGLONG*, LONGLONG*) override { return S_OK; }

  volatile LONG refs = 1;

 private:
  BYTE* m_data;
  long m_size;
  long m_actual;
  REFERENCE_TIME m_start;
  REFERENCE_TIME m_stop;
};

}  // namespace mivo_test
