#include "output_queue.h"

#include <vector>

COutputQueue::COutputQueue(IPin* pInputPin, HRESULT* phr, BOOL bAuto, BOOL bQueue, LONG lBatchSize, BOOL bBatchExact,
                           LONG lListSize, DWORD dwPriority, bool)
    : CBaseObject(L"COutputQueue"),
      m_pPin(pInputPin),
      m_pInputPin(nullptr),
      m_lBatchSize(lBatchSize < 1 ? 1 : lBatchSize),
      m_bBatchExact(bBatchExact),
      m_lListSize(lListSize < 0 ? 0 : lListSize),
      m_pHead(nullptr),
      m_pTail(nullptr),
      m_pFreeNodes(nullptr),
      m_nFreeNodes(0),
      m_nQueued(0),
      m_hr(S_OK),
      m_bFlushing(false),
      m_bFlushRequested(false),
      m_bTerminate(false),
      m_bSendAnyway(false),
      m_bDelivering(false),
      m_hWake(nullptr),
      m_hFlushDone(nullptr),
      m_hThread(nullptr),
      m_hEventPop(nullptr) {
  if (!pInputPin) {
    *phr = E_POINTER;
    return;
  }
  m_pPin->AddRef();
  HRESULT hr = pInputPin->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&m_pInputPin));
  if (FAILED(hr)) {
    m_pInputPin = nullptr;
    *phr = hr;
    return;
  }
  if (bAuto) bQueue = m_pInputPin->ReceiveCanBlock() == S_OK;
  if (!bQueue) return;

  m_hWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  m_hFlushDone = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (!m_hWake || !m_hFlushDone) {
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
    SetEvent(m_hWake);
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
  }
  FreeEntries();
  while (m_pFreeNodes) {
    Entry* e = m_pFreeNodes;
    m_pFreeNodes = e->next;
    delete e;
  }
  if (m_hWake) CloseHandle(m_hWake);
  if (m_hFlushDone) CloseHandle(m_hFlushDone);
  if (m_pInputPin) m_pInputPin->Release();
  if (m_pPin) m_pPin->Release();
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

bool COutputQueue::Append(EntryKind kind, IMediaSample* sample, REFERENCE_TIME tStart, REFERENCE_TIME tStop,
                          double dRate) {
  Entry* e = NewNode();
  if (!e) return false;
  *e = Entry{kind, sample, tStart, tStop, dRate, nullptr};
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
  while (Entry* e = PopFront()) {
    if (e->kind == EntryKind::Sample && e->sample) e->sample->Release();
    Recycle(e);
  }
}

HRESULT COutputQueue::Receive(IMediaSample* pSample) {
  long processed = 0;
  return ReceiveMultiple(&pSample, 1, &processed);
}

HRESULT COutputQueue::ReceiveMultiple(IMediaSample** ppSamples, long nSamples, long* nSamplesProcessed) {
  *nSamplesProcessed = 0;
  if (!IsQueued()) {
    // Direct delivery on the caller's thread; the lock is not held across the downstream call.
    HRESULT hr = LockedAdmission();
    if (hr == S_OK) {
      hr = PassDownstream(ppSamples, nSamples, nSamplesProcessed);
      if (hr != S_OK) KeepResult(hr);
    }
    for (long i = 0; i < nSamples; ++i) ppSamples[i]->Release();
    return hr;
  }

  CAutoLock lock(&m_csQueue);
  HRESULT hr = Admission();
  for (long i = 0; i < nSamples; ++i) {
    if (hr == S_OK && Append(EntryKind::Sample, ppSamples[i])) {
      ++*nSamplesProcessed;
    } else {
      if (hr == S_OK) hr = E_OUTOFMEMORY;
      ppSamples[i]->Release();
    }
  }
  SetEvent(m_hWake);
  return hr;
}

// An end of stream that arrives while flushing belongs to the data being discarded: a flush clears
// it downstream too. Queued anyway, the worker would deliver it inside downstream's flush, where a
// renderer handling it calls back upstream for seeking while upstream holds its locks to pass
// EndFlush to us, and EndFlush waits for the worker.
void COutputQueue::EOS() {
  if (!IsQueued()) {
    if (LockedAdmission() == S_OK) m_pPin->EndOfStream();
    return;
  }
  CAutoLock lock(&m_csQueue);
  if (Admission() == S_OK && Append(EntryKind::EndOfStream, nullptr)) SetEvent(m_hWake);
}

void COutputQueue::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  if (!IsQueued()) {
    if (KeptResult() == S_OK) m_pPin->NewSegment(tStart, tStop, dRate);
    return;
  }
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
  SetEvent(m_hWake);
}

void COutputQueue::BeginFlush() {
  if (IsQueued()) {
    CAutoLock lock(&m_csQueue);
    m_bFlushing = true;
    FreeEntries();
    m_bFlushRequested = true;
    ResetEvent(m_hFlushDone);
    SetEvent(m_hWake);
  } else {
    CAutoLock lock(&m_csQueue);
    m_bFlushing = true;
  }
  // Downstream drops what it holds at once, which also frees a worker blocked inside it.
  m_pPin->BeginFlush();
}

void COutputQueue::EndFlush() {
  if (IsQueued()) {
    // The worker confirms once its current delivery has returned and the list is empty.
    WaitForSingleObject(m_hFlushDone, INFINITE);
  }
  m_pPin->EndFlush();
  CAutoLock lock(&m_csQueue);
  m_bFlushing = false;
  m_hr = S_OK;
}

void COutputQueue::SendAnyway() {
  if (!IsQueued()) return;
  CAutoLock lock(&m_csQueue);
  m_bSendAnyway = true;
  SetEvent(m_hWake);
}

BOOL COutputQueue::IsIdle() {
  if (!IsQueued()) return TRUE;
  CAutoLock lock(&m_csQueue);
  return (m_nQueued == 0 && !m_bDelivering) ? TRUE : FALSE;
}

// A batch of one goes through Receive: every pin implements it with the most care, and some
// (the platform's Sample Grabber) refuse ReceiveMultiple while paused but take Receive.
HRESULT COutputQueue::PassDownstream(IMediaSample** samples, long count, long* processed) {
  if (count == 1) {
    *processed = 0;
    HRESULT hr = m_pInputPin->Receive(samples[0]);
    if (hr == S_OK) *processed = 1;
    return hr;
  }
  return m_pInputPin->ReceiveMultiple(samples, count, processed);
}

HRESULT COutputQueue::Admission() { return (m_hr == S_OK && m_bFlushing) ? S_FALSE : m_hr; }

HRESULT COutputQueue::LockedAdmission() {
  CAutoLock lock(&m_csQueue);
  return Admission();
}

HRESULT COutputQueue::KeptResult() {
  CAutoLock lock(&m_csQueue);
  return m_hr;
}

void COutputQueue::KeepResult(HRESULT hr) {
  CAutoLock lock(&m_csQueue);
  // A refusal that arrives during a flush belongs to the data being discarded.
  if (m_hr == S_OK && !m_bFlushing) m_hr = hr;
}

DWORD WINAPI COutputQueue::InitialThreadProc(LPVOID pv) { return static_cast<COutputQueue*>(pv)->ThreadProc(); }

void COutputQueue::DeliverBatch(IMediaSample** samples, long count) {
  if (count == 0) return;
  HRESULT hr;
  {
    CAutoLock lock(&m_csQueue);
    hr = m_hr;
  }
  if (hr == S_OK) {
    long processed = 0;
    hr = PassDownstream(samples, count, &processed);
  }
  // Keep a refusal before the buffers go back to the pool: a Receive woken by a freed buffer
  // must already see it.
  if (hr != S_OK) KeepResult(hr);
  for (long i = 0; i < count; ++i) samples[i]->Release();
}

DWORD COutputQueue::ThreadProc() {
  std::vector<IMediaSample*> batch;
  batch.reserve(static_cast<size_t>(m_lBatchSize));
  for (;;) {
    Entry* e = nullptr;
    Entry* values = nullptr;  // a new segment's times, taken with its marker
    {
      CAutoLock lock(&m_csQueue);
      m_bDelivering = false;
      if (m_bFlushRequested) {
        m_bFlushRequested = false;
        SetEvent(m_hFlushDone);
      }
      if (m_bTerminate) break;
      if (m_pHead) {
        bool controlFollows = false;
        long samplesAhead = 0;
        for (Entry* p = m_pHead; p; p = p->next) {
          if (p->kind == EntryKind::Sample)
            ++samplesAhead;
          else {
            controlFollows = true;
            break;
          }
        }
        // A sample waits for its batch to fill only when exact batches are asked for.
        bool ready = m_pHead->kind != EntryKind::Sample || !m_bBatchExact || samplesAhead >= m_lBatchSize ||
                     controlFollows || m_bSendAnyway;
        if (ready) {
          e = PopFront();
          m_bDelivering = true;
          m_bSendAnyway = false;
          // Taken in the same lock as the marker: a flush in between would leave the marker
          // to take whatever is queued next as its times.
          if (e->kind == EntryKind::NewSegment) values = PopFront();
          if (e->kind == EntryKind::Sample) {
            batch.push_back(e->sample);
            Recycle(e);
            e = nullptr;
            while (static_cast<LONG>(batch.size()) < m_lBatchSize && m_pHead && m_pHead->kind == EntryKind::Sample) {
              Entry* next = PopFront();
              batch.push_back(next->sample);
              Recycle(next);
            }
          }
        }
      }
    }
    if (!batch.empty()) {
      if (m_hEventPop) SetEvent(m_hEventPop);
      DeliverBatch(batch.data(), static_cast<long>(batch.size()));
      batch.clear();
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
      continue;
    }
    WaitForSingleObject(m_hWake, INFINITE);
  }
  return 0;
}
