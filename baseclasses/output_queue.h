// Delivery to a downstream pin from a worker thread: samples, end of stream and new segments
// leave in the order they came, and the streaming thread never waits on downstream.
#pragma once
#include "com_ptr.h"
#include "critsec.h"
#include "platform.h"
#include "stream_observer.h"
#include "unknown.h"

class COutputQueue : public CBaseObject {
 public:
  // pInputPin is the downstream pin; every sample goes to it by itself, from the worker thread.
  // lListSize nodes are cached. pObserver, when given, hears what is turned away and discarded,
  // and how many samples wait; it must outlive the queue.
  COutputQueue(IPin* pInputPin, HRESULT* phr, LONG lListSize = 10, DWORD dwPriority = THREAD_PRIORITY_NORMAL,
               CStreamObserver* pObserver = nullptr);
  ~COutputQueue() override;

  // Takes over the caller's reference to pSample. Returns the kept downstream failure, if any.
  HRESULT Receive(IMediaSample* pSample);
  void EOS();
  void NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);
  void BeginFlush();
  void EndFlush();
  void SetPopEvent(HANDLE hEvent) { m_hEventPop = hEvent; }

 protected:
  enum class EntryKind { Sample, EndOfStream, NewSegment, SegmentTimes };
  struct Entry {
    EntryKind kind;
    ComPtr<IMediaSample> sample;  // a Sample entry's reference
    REFERENCE_TIME tStart, tStop;
    double dRate;
    Entry* next;
  };

  static DWORD WINAPI InitialThreadProc(LPVOID pv);
  DWORD ThreadProc();
  bool Append(EntryKind kind, ComPtr<IMediaSample> sample, REFERENCE_TIME tStart = 0, REFERENCE_TIME tStop = 0,
              double dRate = 0.0) MIVO_REQUIRES(m_csQueue);
  Entry* NewNode() MIVO_REQUIRES(m_csQueue);
  void Link(Entry* e) MIVO_REQUIRES(m_csQueue);
  Entry* PopFront() MIVO_REQUIRES(m_csQueue);
  void Recycle(Entry* e) MIVO_REQUIRES(m_csQueue);
  void FreeEntries() MIVO_REQUIRES(m_csQueue);
  void DeliverSample(ComPtr<IMediaSample> sample);
  // The worker's delivery of one sample: downstream's Receive, unless a derived queue delivers
  // through its owner's pin.
  virtual HRESULT DeliverDownstream(IMediaSample* pSample);
  // A sample entry joined or left the list.
  void SamplesQueued(LONG change) MIVO_REQUIRES(m_csQueue);
  void ReportLost(SampleLoss why);
  // What a new sample or end of stream gets: the kept downstream result, S_FALSE while flushing.
  HRESULT Admission() MIVO_REQUIRES(m_csQueue);
  // Keeps a downstream result other than S_OK, unless one is kept already or a flush is on.
  void KeepResult(HRESULT hr) MIVO_EXCLUDES(m_csQueue);
  bool IsQueued() const { return m_hThread != nullptr; }

  ComPtr<IPin> m_pPin;               // downstream pin
  ComPtr<IMemInputPin> m_pInputPin;  // its transport
  const LONG m_lListSize;

  // Guards the list and the flags below. Taken by the streaming thread, the worker and control
  // calls, each only for list work: never across a downstream call or a wait, so it comes after
  // every lock of the filter.
  CCritSec m_csQueue;
  Entry* m_pHead MIVO_GUARDED_BY(m_csQueue);
  Entry* m_pTail MIVO_GUARDED_BY(m_csQueue);
  Entry* m_pFreeNodes MIVO_GUARDED_BY(m_csQueue);  // node cache, at most m_lListSize long
  LONG m_nFreeNodes MIVO_GUARDED_BY(m_csQueue);
  LONG m_nQueued MIVO_GUARDED_BY(m_csQueue);         // entries waiting in the list
  LONG m_nQueuedSamples MIVO_GUARDED_BY(m_csQueue);  // of which samples
  HRESULT m_hr MIVO_GUARDED_BY(m_csQueue);           // first downstream result other than S_OK, kept until a flush ends
  bool m_bFlushing MIVO_GUARDED_BY(m_csQueue);
  bool m_bFlushRequested MIVO_GUARDED_BY(m_csQueue);  // the worker has yet to confirm the discard of a flush
  bool m_bTerminate MIVO_GUARDED_BY(m_csQueue);
  // Work for the worker; slept on under m_csQueue. Not an event: under Wine an event costs two
  // round trips to the server per sample, a condition variable wakes in process.
  CONDITION_VARIABLE m_cvWork;
  HANDLE m_hFlushDone;  // manual-reset: set when no flush is pending
  HANDLE m_hThread;
  HANDLE m_hEventPop;                      // optional, set whenever the worker takes an entry
  CStreamObserver* const m_pObserver;  // optional; its own locking, if any, comes after m_csQueue
};
