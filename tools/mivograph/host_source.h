// The host's source elements: a filter with one output pin that pushes the samples of a
// generator from a streaming thread of its own, from pause until stop, then end of stream.
#pragma once
#include "streams.h"

#include <memory>
#include <string>

#include "element_stats.h"
#include "first_error.h"

namespace mivograph {

// The content and times of a source; knows nothing of pins or threads.
class SampleGenerator {
 public:
  virtual ~SampleGenerator() = default;
  virtual const CMediaType& Type() const = 0;
  virtual long MaxSampleBytes() const = 0;
  virtual void Rewind() = 0;
  // Fills the next sample: S_OK, S_FALSE past the last one, or a failure with *error set.
  virtual HRESULT Next(BYTE* buffer, long size, long* length, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                       std::string* error) = 0;
};

class CHostSource;

class CHostSourcePin : public CBaseOutputPin {
 public:
  CHostSourcePin(CHostSource* pFilter, CCritSec* pLock, HRESULT* phr);
  ~CHostSourcePin() override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  static DWORD WINAPI ThreadProc(void* self);
  void Stream();

  CHostSource* m_pSource;
  HANDLE m_hThread = nullptr;
  volatile bool m_bStopping = false;  // set by Inactive before it releases the thread's waits
};

class CHostSource : public CBaseFilter {
 public:
  // The new source holds one reference, owned by the caller.
  static CHostSource* Create(const wchar_t* name, std::unique_ptr<SampleGenerator> generator);
  ~CHostSource() override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

  ElementStats stats;
  std::string StreamingError() { return m_error.Get(); }  // what stopped the stream early, or empty

 private:
  CHostSource(const wchar_t* name, std::unique_ptr<SampleGenerator> generator);
  friend class CHostSourcePin;
  void SetStreamingError(const std::string& error) { m_error.Set(error); }

  CCritSec m_csFilter;  // the filter lock: state and pin activation
  std::unique_ptr<SampleGenerator> m_pGenerator;
  CHostSourcePin* m_pPin;
  mivo::FirstError m_error;
};

}  // namespace mivograph
