// IBufferFilter and IBufferFilter2: the control interfaces of "Mivo BufferFilter" (IBufferFilter
// also on "Mivo VideoBufferFilter"), for C++ hosts.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "mivo_clsids.h"

// {1C5E7CBB-6D5D-4229-882F-739A2D50B296}
static const IID IID_IBufferFilter = {0x1c5e7cbb, 0x6d5d, 0x4229, {0x88, 0x2f, 0x73, 0x9a, 0x2d, 0x50, 0xb2, 0x96}};
// {02F89ECE-4E31-4CD3-A83A-C0D96DBAEFD6}
static const IID IID_IBufferFilter2 = {0x02f89ece, 0x4e31, 0x4cd3, {0xa8, 0x3a, 0xc0, 0xd9, 0x6d, 0xba, 0xef, 0xd6}};

// Buffer count, free buffers, delivery priority and the payload-copy switch. A null out-pointer
// gives E_UNEXPECTED here (E_POINTER in IBufferFilter2).
struct IBufferFilter : public IUnknown {
  // Only while the output pin is unconnected: VFW_E_ALREADY_CONNECTED otherwise, E_FAIL without a pin.
  virtual HRESULT STDMETHODCALLTYPE SetBufferCount(LONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBufferCount(LONG* pCount) = 0;
  // The buffer count setting minus the entries waiting in the delivery queue; 0 while stopped.
  virtual HRESULT STDMETHODCALLTYPE GetFreeBufferCount(LONG* pCount) = 0;
  // A Win32 thread priority for the running delivery worker; E_UNEXPECTED while stopped.
  virtual HRESULT STDMETHODCALLTYPE SetDeliveryPriority(LONG priority) = 0;
  // Payload copied only at exactly 1; any other value delivers samples without payload.
  virtual HRESULT STDMETHODCALLTYPE SetCopyBuffer(LONG copy) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCopyBuffer(LONG* pCopy) = 0;
};

// Media samples dropped at the start of every run.
struct IBufferFilter2 : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetSkipFirstFrames(LONG count) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSkipFirstFrames(LONG* pCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved1(LONG a, LONG b) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved2(LONG a, LONG b) = 0;
};
