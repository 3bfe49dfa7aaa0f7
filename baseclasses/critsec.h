// Locks and events: thin owners of the Win32 objects.
#pragma once
#include <windows.h>

#include "thread_annotations.h"

// Owns one critical section for its lifetime. The thread that holds it may enter again, and each
// Lock needs its own Unlock. Copies are deleted because a CRITICAL_SECTION must stay at the
// address where it was initialised.
class MIVO_CAPABILITY("mutex") CCritSec {
 public:
  CCritSec() { InitializeCriticalSection(&m_cs); }
  ~CCritSec() { DeleteCriticalSection(&m_cs); }
  CCritSec(const CCritSec&) = delete;
  CCritSec& operator=(const CCritSec&) = delete;
  void Lock() MIVO_ACQUIRE() { EnterCriticalSection(&m_cs); }
  void Unlock() MIVO_RELEASE() { LeaveCriticalSection(&m_cs); }
  // Sleeps on cv with the section released, and returns with it held again (possibly spuriously).
  void SleepOn(CONDITION_VARIABLE* cv) MIVO_REQUIRES(this) { SleepConditionVariableCS(cv, &m_cs, INFINITE); }

 private:
  CRITICAL_SECTION m_cs;
};

// Holds the section from construction to the end of the scope, so every return path unlocks. Only
// a pointer is kept, so the section must outlive this object.
class MIVO_SCOPED_CAPABILITY CAutoLock {
 public:
  explicit CAutoLock(CCritSec* pLock) MIVO_ACQUIRE(pLock) : m_pLock(pLock) { pLock->Lock(); }
  ~CAutoLock() MIVO_RELEASE() { m_pLock->Unlock(); }
  CAutoLock(const CAutoLock&) = delete;
  CAutoLock& operator=(const CAutoLock&) = delete;

 private:
  CCritSec* m_pLock;
};

class CAMEvent {
 public:
  // Starts unsignalled. With the default auto-reset, one successful Wait consumes the signal; a
  // manual-reset event stays set until Reset.
  explicit CAMEvent(BOOL bManualReset = FALSE) { m_hEvent = CreateEventW(nullptr, bManualReset, FALSE, nullptr); }
  ~CAMEvent() {
    if (m_hEvent) CloseHandle(m_hEvent);
  }
  CAMEvent(const CAMEvent&) = delete;
  CAMEvent& operator=(const CAMEvent&) = delete;
  operator HANDLE() const { return m_hEvent; }
  void Set() { SetEvent(m_hEvent); }
  void Reset() { ResetEvent(m_hEvent); }
  // TRUE only when the event was signalled; a timeout and a failed wait both give FALSE.
  BOOL Wait(DWORD dwTimeout = INFINITE) { return WaitForSingleObject(m_hEvent, dwTimeout) == WAIT_OBJECT_0; }

 private:
  HANDLE m_hEvent;
};
