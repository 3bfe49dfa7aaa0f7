// The host's sink elements: a renderer with one input pin that hands every sample to a
// consumer (a file writer, or nothing) and reports end of stream to the runner.
#pragma once
#include "streams.h"

#include <memory>
#include <string>

#include "element_stats.h"

namespace mivograph {

// What a sink does with the stream; knows nothing of pins.
class SampleConsumer {
 public:
  virtual ~SampleConsumer() = default;
  virtual bool Accepts(const CMediaType& mt) const = 0;
  virtual std::string Takes() const = 0;  // what Accepts takes, for connection errors
  virtual HRESULT Begin(const CMediaType& mt, std::string* error) = 0;
  virtual HRESULT Consume(IMediaSample* sample, std::string* error) = 0;
  virtual HRESULT Finish(std::string* error) = 0;
};

class CHostSink;

class CHostSinkPin : public CBaseInputPin {
 public:
  CHostSinkPin(CHostSink* pFilter, CCritSec* pLock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  HRESULT Active() override;
  HRESULT Inactive() override;

 private:
  CHostSink* m_pSink;
};

class CHostSink : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // The new sink holds one reference, owned by the caller.
  static CHostSink* Create(const wchar_t* name, std::unique_ptr<SampleConsumer> consumer);
  ~CHostSink() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The graph counts renderers for its completion event.
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }
  std::string Takes() const { return m_pConsumer->Takes(); }

  ElementStats stats;
  HANDLE DoneEvent() const { return m_hDone; }  // set at end of stream, and on a failure
  std::string StreamingError();

 private:
  CHostSink(const wchar_t* name, std::unique_ptr<SampleConsumer> consumer);
  friend class CHostSinkPin;
  void SetStreamingError(const std::string& error);

  CCritSec m_csFilter;   // the filter lock: state and pin activation
  CCritSec m_csReceive;  // the receive lock: serialises Receive and EndOfStream with the consumer
  CCritSec m_csError;    // guards m_error only
  std::unique_ptr<SampleConsumer> m_pConsumer;
  CHostSinkPin* m_pPin;
  HANDLE m_hDone;            // manual-reset
  bool m_bFinished = false;  // guarded by m_csReceive
  std::string m_error;
};

}  // namespace mivograph
