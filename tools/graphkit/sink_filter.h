// A sink filter that hands its stream to a consumer (a file writer, a test's recorder, nothing),
// counts what arrives, and on demand blocks in Receive until Unblock, Stop or BeginFlush releases
// it. It has one input pin, or (SinkInputs::OnePerStream, a file that holds several streams) a
// new free pin each time one connects, "Input 0", "Input 1" ..., each handing its stream to the
// consumer's ForPin(n).
#pragma once
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "stream_stats.h"
#include "first_error.h"
#include "streams.h"

namespace mivo {

enum class SinkEvent { Sample, EndOfStream, NewSegment, BeginFlush, EndFlush };

// What a sink does with the stream; it knows nothing of pins. Begin, Consume and Finish are called
// under the sink's receive lock, one at a time.
class SinkConsumer {
 public:
  virtual ~SinkConsumer() = default;
  virtual bool Accepts(const CMediaType&) const { return true; }
  virtual std::string Takes() const { return "any type"; }  // what Accepts takes, for connection errors
  virtual HRESULT AllocatorRequirements(ALLOCATOR_PROPERTIES*) { return E_NOTIMPL; }
  virtual HRESULT Begin(const CMediaType&, std::string*) { return S_OK; }  // as the pin goes active
  virtual HRESULT Consume(IMediaSample* sample, std::string* error) = 0;
  // At end of stream, or when stopped before it (a renderer's only).
  virtual HRESULT Finish(std::string*) { return S_OK; }
  // The other events of the stream, as they pass; not under the receive lock.
  virtual void Note(SinkEvent) {}
  virtual void NoteSegment(REFERENCE_TIME, REFERENCE_TIME, double) {}
  // A sink of one pin per stream hands pin n's stream to ForPin(n), which lives as long as this
  // consumer (the filter asks as each pin is made); the calls of all pins are serialised under the one receive lock, so
  // the consumers of the pins may share a writer without a lock of their own.
  virtual SinkConsumer* ForPin(int) { return this; }
  // A line for the run's summary once stopped (what went into the file); empty for none.
  virtual std::string Summary() const { return std::string(); }
};

enum class SinkInputs {
  One,           // one pin, "Input"
  OnePerStream,  // a new free pin whenever the last free one connects
};

enum class SinkKind {
  // A renderer to the graph: counted for EC_COMPLETE, which it sends at its end of stream; takes
  // nothing after it; a failure to consume aborts the graph (EC_ERRORABORT).
  Renderer,
  // Tells the graph nothing and takes whatever comes: every end of stream is noted, a refused
  // sample is only refused.
  Probe,
};

class CSinkFilter;

class CSinkInputPin : public CBaseInputPin {
 public:
  CSinkInputPin(CSinkFilter* pFilter, CCritSec* pLock, HRESULT* phr, const wchar_t* name, SinkConsumer* consumer);
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;
  STDMETHODIMP BeginFlush() override;
  STDMETHODIMP EndFlush() override;
  STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
  HRESULT Active() override;
  HRESULT Inactive() override;
  HRESULT CompleteConnect(IPin* pReceivePin) override;

 private:
  friend class CSinkFilter;

  CSinkFilter* m_pSink;
  SinkConsumer* const m_pConsumer;  // the filter's consumer for this pin
  bool m_bFinished = false;         // under the filter's receive lock
};

class CSinkFilter : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // The new sink holds one reference, owned by the caller.
  static CSinkFilter* Create(const wchar_t* name, SinkKind kind, std::unique_ptr<SinkConsumer> consumer,
                             SinkInputs inputs = SinkInputs::One);
  ~CSinkFilter() override;

  DECLARE_IUNKNOWN
  HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  // The graph counts renderers for its completion event.
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }

  int GetPinCount() override { return m_pinCount.load(std::memory_order_acquire); }
  CBasePin* GetPin(int n) override;
  IPin* InputPin() { return m_pins[0]; }  // the first pin
  IBaseFilter* Filter() { return this; }
  STDMETHODIMP Stop() override;

  std::string Takes() const { return m_pConsumer->Takes(); }
  std::string Summary();  // the consumer's line, once stopped
  StreamStats stats;
  HANDLE DoneEvent() const { return m_hDone; }  // manual-reset: set at end of stream, and on a failure
  std::string StreamingError() { return m_error.Get(); }

  // While blocking, Receive waits after consuming until Unblock, Stop or BeginFlush.
  void Block();
  void Unblock();
  bool WaitUntilBlocked(DWORD timeoutMs);  // true once a Receive waits in the block

 protected:
  // For a sink that is its own consumer: consumer must outlive the filter's streaming. With a pin
  // per stream the consumer must be whole before this runs (its ForPin makes the first pin).
  CSinkFilter(const wchar_t* name, SinkKind kind, SinkConsumer* consumer, SinkInputs inputs = SinkInputs::One);

 private:
  friend class CSinkInputPin;
  bool IsRenderer() const { return m_kind == SinkKind::Renderer; }
  void AddPin();  // under the filter lock
  // Finishes the pin's stream; *all says whether every connected pin has now finished.
  HRESULT FinishPin(CSinkInputPin* pin, std::string* error, bool* all) MIVO_REQUIRES(m_csReceive);

  // The most pins of a sink of one pin per stream: a file's two-digit stream numbers.
  static const int kMaxPins = 100;

  const SinkKind m_kind;
  std::unique_ptr<SinkConsumer> m_pOwned;
  SinkConsumer* const m_pConsumer;
  // Lock order: the filter lock, then the receive lock, then the error's own lock.
  CCritSec m_csFilter;  // the filter lock: state and pin activation
  // The receive lock: held by Receive from its state check until the consumer is done with the
  // sample, and by Begin and Finish, so Stop returns only once no sample is being consumed.
  // With several pins it also serialises every pin's calls into the consumer, which is why a
  // writer shared by the pins needs no lock of its own. Receive takes nothing else, so it never
  // waits for a Stop or a flush (which hold the filter lock).
  CCritSec m_csReceive MIVO_ACQUIRED_AFTER(m_csFilter);
  const SinkInputs m_inputs;
  // Pins are only added (under the filter lock, as one connects) and live as long as the filter;
  // room for all of them is reserved at once, so a reader of the count never sees a moved vector.
  std::vector<CSinkInputPin*> m_pins;
  std::atomic<int> m_pinCount{0};
  FirstError m_error;
  HANDLE m_hDone;
  HANDLE m_hRelease;  // manual-reset: set while a Receive may leave the block
  HANDLE m_hBlocked;  // manual-reset: a Receive waits in the block
  std::atomic<bool> m_bBlocking{false};
  std::atomic<bool> m_bStopping{false};  // set for the length of Stop: no sample is taken
};

}  // namespace mivo
