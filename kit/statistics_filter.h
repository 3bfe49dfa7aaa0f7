// This library's transforms: a platform transform base that answers IMivoStatistics from the
// counters it keeps as the transform's stream observer.
#pragma once
#include <mivo/imivostatistics.h>

#include <utility>

#include "stream_statistics.h"
#include "streams.h"

template <class Transform>
class TStatisticsFilter : public Transform, public IMivoStatistics {
 public:
  template <class... Args>
  explicit TStatisticsFilter(Args&&... args) : Transform(std::forward<Args>(args)...) {
    this->SetStreamObserver(&m_Statistics);
  }

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return this->GetOwner()->QueryInterface(riid, ppv); }
  STDMETHODIMP_(ULONG) AddRef() override { return this->GetOwner()->AddRef(); }
  STDMETHODIMP_(ULONG) Release() override { return this->GetOwner()->Release(); }
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == IID_IMivoStatistics) return ::GetInterface(static_cast<IMivoStatistics*>(this), ppv);
    return Transform::NonDelegatingQueryInterface(riid, ppv);
  }

  // IMivoStatistics: no lock taken, so callable from any thread in any state.
  STDMETHODIMP GetStatistics(MIVO_STATISTICS* pStatistics) override { return m_Statistics.Get(pStatistics); }
  STDMETHODIMP Reset() override {
    m_Statistics.Reset();
    return S_OK;
  }
  CStreamStatistics& Statistics() { return m_Statistics; }

 protected:
  // Written by the streaming thread, the delivery worker and Reset, read by anyone; its own spin
  // flag, held only for a copy of the counters, comes after every lock.
  CStreamStatistics m_Statistics;
};

using CStatisticsTransformFilter = TStatisticsFilter<CTransformFilter>;
using CStatisticsTransInPlaceFilter = TStatisticsFilter<CTransInPlaceFilter>;
