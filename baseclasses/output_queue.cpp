#include "output_queue.h"

#include <utility>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, LONG lListSize, DWORD dwPriority,
                           CStreamObserver* pObserver)
    : CBaseObject(L"COutputQueue"),
      m_pPin(pInputPin),
      m_lListSize(lListSize < 0 ? 0 : lListSize),
      m_pHead(nullptr),
      m_pTail(nullptr),
      m_pFreeNodes(nullptr),
      m_nFreeNodes(0),
      m_nQueued(0),
      m_nQueuedSamples(0),
      m_hr(S_OK),
      m_bFlushing(false),
      m_bFlushRequested(false),
      m_bTerminate(false),
      m_hFlushDone(nullptr),
      m_hThread(nullptr),
      m_hEventPop(nullptr),
      m_pObserver(pObserver) {
  if (!pInputPin) {
    *phr = E_POINTER;
    return;
  }
  HRESULT hr = pInputPin->QueryInterface(IID_IMemInputPin, m_pInputPin.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) {
    m_pInputPin.Reset();
    *phr = hr;
    return;
  }
  InitializeConditionVariable(&m_cvWork);
  m_hFlushDone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_hFlushDone) {
    *phr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
    return;
  }
  DWORD id = 0;
  m_hThread = CreateThread(nullptr, 0, InitialThreadProc, this, 0, &id);
  if (!m_hThread) {
    *phr = HRESULT_FROM_WIN32(GetLastError());
    if (SUCCEEDED(*phr)) *phr = E_OUTOFMEMORY;
    return;
  }
  SetThreadPriority(m_hThread, static_cast<int>(dwPriority));
}

COutputQueue::~COutputQueue() {
  if (m_hThread) {
    {
      CAutoLock lock(&m_csQueue);
      m_bTerminate = true;
    }
    WakeConditionVariable(&m_cvWork);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  FreeEntries();
  while (m_pFreeNodes) {
    Entry* e = m_pFreeNodes;
    m_pFreeNodes = e->next;
    delete e;
  }
  if (m_hFlushDone) CloseHandle(m_hFlushDone);
}

COutputQueue::Entry* COutputQueue::NewNode() {
  Entry* e = m_pFreeNodes;
  if (e) {
    m_pFreeNodes = e->next;
    --m_nFreeNodes;
    return e;
  }
  return new (std::nothrow) Entry;
}

void COutputQueue::Link(Entry* e) {
  e->next = nullptr;
  if (m_pTail)
    m_pTail->next = e;
  else
    m_pHead = e;
  m_pTail = e;
  ++m_nQueued;
}

bool COutputQueue::Append(EntryKind kind, ComPtr<IMediaSample> sample, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                          double dRate) {
  Entry* e = NewNode();
  if (!e) return false;
  *e = Entry{kind, std::move(sample), tStart, tStop, dRate, nullptr};
  Link(e);
  return true;
}

COutputQueue::Entry* COutputQueue::PopFront() {
  Entry* e = m_pHead;
  if (!e) return nullptr;
  m_pHead = e->next;
  if (!m_pHead) m_pTail = nullptr;
  --m_nQueued;
  return e;
}

void COutputQueue::Recycle(Entry* e) {
  if (m_nFreeNodes < m_lListSize) {
    e->next = m_pFreeNodes;
    m_pFreeNodes = e;
    ++m_nFreeNodes;
  } else {
    delete e;
  }
}

void COutputQueue::FreeEntries() {
  LONG discarded = 0;
  while (Entry* e = PopFront()) {
    if (e->kind == EntryKind::Sample) ++discarded;
    e->sample.Reset();
    Recycle(e);
  }
  m_nQueuedSamples -= discarded;
  if (m_pObserver && discarded > 0) m_pObserver->QueueDiscarded(discarded, m_nQueuedSamples);
}

void COutputQueue::SamplesQueued(LONG change) {
  m_nQueuedSamples += change;
  if (m_pObserver) m_pObserver->QueueHolds(m_nQueuedSamples);
}

void COutputQueue::ReportLost(SampleLoss why) {
  if (m_pObserver) m_pObserver->SampleLost(why);
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  ComPtr<IMediaSample> sample = ComPtr<IMediaSample>::Adopt(pSample);
  if (!IsQueued()) return E_UNEXPECTED;
  HRESULT hr;
  {
    CAutoLock lock(&m_csQueue);
    hr = Admission();
    if (hr == S_OK && !Append(EntryKind::Sample, std::move(sample))) hr = E_OUTOFMEMORY;
    if (hr == S_OK) {
      SamplesQueued(1);
    } else {
      // Turned away while a flush discards, after downstream refused, or without a node for it.
      ReportLost(hr == S_FALSE         ? SampleLoss::Discarded
                 : hr == E_OUTOFMEMORY ? SampleLoss::NoBuffer
                                       : SampleLoss::RefusedDownstream);
    }
  }
  // After the lock: woken inside it, the worker would only block on it again.
  if (hr == S_OK) WakeConditionVariable(&m_cvWork);
  return hr;
}

// An end of stream that arrives while flushing belongs to the data being discarded: a flush clears
// it downstream too. Queued anyway, the worker would deliver it inside downstream's flush, where a
// renderer handling it calls back upstream for seeking while upstream holds its locks to pass
// EndFlush to us, and EndFlush waits for the worker.
void COutputQueue::EOS() {
  if (!IsQueued()) return;
  CAutoLock lock(&m_csQueue);
  if (Admission() == S_OK && Append(EntryKind::EndOfStream, nullptr)) WakeConditionVariable(&m_cvWork);
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!IsQueued()) return;
  CAutoLock lock(&m_csQueue);
  if (m_hr != S_OK) return;
  // Two entries, the marker and the segment's values, linked together or not at all.
  Entry* marker = NewNode();
  Entry* values = marker ? NewNode() : nullptr;
  if (!values) {
    if (marker) Recycle(marker);
    return;
  }
  *marker = Entry{EntryKind::NewSegment, nullptr, 0, 0, 0.0, nullptr};
  *values = Entry{EntryKind::SegmentTimes, nullptr, tStart, tStop, dRate, nullptr};
  Link(marker);
  Link(values);
  WakeConditionVariable(&m_cvWork);
}

void COutputQueue::BeginFlush() {
  if (!IsQueued()) return;
  {
    CAutoLock lock(&m_csQueue);
    m_bFlushing = true;
    FreeEntries();
    m_bFlushRequested = true;
    ResetEvent(m_hFlushDone);
    WakeConditionVariable(&m_cvWork);
  }
  // Downstream drops what it holds at once, which also frees a worker blocked inside it.
  m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  if (!IsQueued()) return;
  // The worker confirms once its current delivery has returned and the list is empty.
  WaitForSingleObject(m_hFlushDone, INFINITE);
  m_pPin->EndFlush();
  CAutoLock lock(&m_csQueue);
  m_bFlushing = false;
  m_hr = S_OK;
}

HRESULT COutputQueue::Admission() { return (m_hr == S_OK && m_bFlushing) ? S_FALSE : m_hr; }

void COutputQueue::KeepResult(HRESULT hr) {
  CAutoLock lock(&m_csQueue);
  // A refusal that arrives during a flush belongs to the data being discarded.
  if (m_hr == S_OK && !m_bFlushing) m_hr = hr;
}

DWORD WINAPI COutputQueue::InitialThreadProc(LPVOID pv) { return static_cast<COutputQueue*>(pv)->ThreadProc(); }

// Through Receive: the platform's Sample Grabber refuses ReceiveMultiple unless it is running,
// though samples flow while the graph is paused, waiting for its renderers.
void COutputQueue::DeliverSample(ComPtr<IMediaSample> sample) {
  HRESULT hr;
  {
    CAutoLock lock(&m_csQueue);
    hr = m_hr;
  }
  if (hr == S_OK) {
    hr = DeliverDownstream(sample.Get());
  } else {
    ReportLost(SampleLoss::RefusedDownstream);
  }
  // Keep a refusal before the buffer goes back to the pool (when sample goes): a Receive woken by
  // a freed buffer must already see it.
  if (hr != S_OK) KeepResult(hr);
}

HRESULT COutputQueue::DeliverDownstream(IMediaSample* pSample) { return m_pInputPin->Receive(pSample); }

DWORD COutputQueue::ThreadProc() {
  for (;;) {
    Entry* e = nullptr;
    Entry* values = nullptr;  // a new segment's times, taken with its marker
    ComPtr<IMediaSample> sample;
    {
      CAutoLock lock(&m_csQueue);
      // Every change that gives the worker something to do is made under this lock.
      while (!m_pHead && !m_bFlushRequested && !m_bTerminate) m_csQueue.SleepOn(&m_cvWork);
      if (m_bFlushRequested) {
        m_bFlushRequested = false;
        SetEvent(m_hFlushDone);
      }
      if (m_bTerminate) break;
      e = PopFront();
      // Taken in the same lock as the marker: a flush in between would leave the marker to take
      // whatever is queued next as its times.
      if (e && e->kind == EntryKind::NewSegment) values = PopFront();
      if (e && e->kind == EntryKind::Sample) {
        SamplesQueued(-1);
        sample = std::move(e->sample);
        Recycle(e);
        e = nullptr;
      }
    }
    if (sample) {
      if (m_hEventPop) SetEvent(m_hEventPop);
      DeliverSample(std::move(sample));
      continue;
    }
    if (e) {
      if (m_hEventPop) SetEvent(m_hEventPop);
      HRESULT kept;
      const EntryKind kind = e->kind;
      Entry times = {};
      {
        CAutoLock lock(&m_csQueue);
        if (values) {
          times = *values;
          Recycle(values);
        }
        kept = m_hr;
        Recycle(e);
      }
      if (kept == S_OK) {
        if (times.kind == EntryKind::SegmentTimes)
          m_pPin->NewSegment(times.tStart, times.tStop, times.dRate);
        else if (kind == EntryKind::EndOfStream)
          m_pPin->EndOfStream();
      }
    }
  }
  return 0;
}
