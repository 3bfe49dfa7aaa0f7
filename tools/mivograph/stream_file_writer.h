// A file writer for the platform's AVI Mux: an input pin that takes the mux's byte stream both as
// samples (whose start time is the byte offset) and through IStream on the pin, which Wine 8's
// mux needs for its seeks and which Wine 8's own File Writer does not offer.
#pragma once
#include "streams.h"

#include <string>

namespace mivograph {

class CStreamFileWriter;

class CStreamFileWriterPin : public CBaseInputPin, public IStream {
 public:
  CStreamFileWriterPin(CStreamFileWriter* pFilter, CCritSec* pLock, HRESULT* phr);

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  STDMETHODIMP Receive(IMediaSample* pSample) override;
  STDMETHODIMP EndOfStream() override;

  // IStream, over the output file.
  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
  STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  STDMETHODIMP Commit(DWORD) override;
  STDMETHODIMP Revert() override { return E_NOTIMPL; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  STDMETHODIMP Stat(STATSTG* pstatstg, DWORD grfStatFlag) override;
  STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }

 private:
  CStreamFileWriter* m_pWriter;
};

class CStreamFileWriter : public CBaseFilter, public IAMFilterMiscFlags {
 public:
  // Creates (truncates) the file now; null with *error set when it cannot. One reference, the caller's.
  static CStreamFileWriter* Create(const std::wstring& path, std::string* error);
  ~CStreamFileWriter() override;

  DECLARE_IUNKNOWN
  STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG STDMETHODCALLTYPE GetMiscFlags() override { return AM_FILTER_MISC_FLAGS_IS_RENDERER; }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pPin : nullptr; }

 private:
  friend class CStreamFileWriterPin;
  CStreamFileWriter(HANDLE file);
  HRESULT WriteAt(LONGLONG offset, const void* data, ULONG bytes, ULONG* written);

  CCritSec m_csFilter;  // the filter lock: state and pin activation
  CCritSec m_csFile;    // guards m_hFile's position and contents; a leaf, nothing is called under it
  HANDLE m_hFile;
  CStreamFileWriterPin* m_pPin;
};

}  // namespace mivograph
