/*
 * Stores a mux's byte stream in one file, taking it both as samples and through IStream calls on
 * the pin. Receive and Write meet in WriteAt, the first with a byte offset and the second with -1
 * for the current position. They share one handle and one file pointer, so a sample moves the
 * place where the next IStream call works; m_csFile keeps each single operation whole. The filter
 * reports the end of the stream or a failed sample write to the graph as an event.
 */
#include "stream_file_writer.h"

#include "hresult_names.h"

namespace mivograph {

CStreamFileWriterPin::CStreamFileWriterPin(CStreamFileWriter* pFilter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin(L"avisink writer pin", pFilter, pLock, phr, L"Input"), m_pWriter(pFilter) {}

// Offers IStream on the pin itself, where a connected mux asks for it; other interfaces are left
// to the base class.
STDMETHODIMP CStreamFileWriterPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IStream)) return GetInterface(static_cast<IStream*>(this), ppv);
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Only the major type is compared, so a stream of any subtype connects.
HRESULT CStreamFileWriterPin::CheckMediaType(const CMediaType* pmt) {
  return IsEqualGUID(pmt->majortype, MEDIATYPE_Stream) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

STDMETHODIMP CStreamFileWriterPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // The base class decides whether samples are accepted now. While flushing it returns S_FALSE,
  // which must go back upstream without anything being written.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  long length = pSample->GetActualDataLength();
  // A sample starting at 2048 is written at byte 2048, which lets the mux go back and patch
  // headers. A sample without a time gets -1 and continues at the current position.
  REFERENCE_TIME start = 0, stop = 0;
  // A stream sample's start time is where its bytes go in the file.
  LONGLONG offset = SUCCEEDED(pSample->GetTime(&start, &stop)) ? start : -1;
  ULONG written = 0;
  hr = m_pWriter->WriteAt(offset, data, static_cast<ULONG>(length), &written);
  // The return value reaches only the upstream filter; the event is what lets the application
  // learn of the failure.
  if (FAILED(hr)) m_pWriter->NotifyEvent(EC_ERRORABORT, hr, 0);
  return hr;
}

STDMETHODIMP CStreamFileWriterPin::EndOfStream() {
  if (IsFlushing()) return S_OK;
  // The graph waits for this event from its renderers before it reports completion, and this
  // filter declares itself one through GetMiscFlags.
  m_pWriter->NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

STDMETHODIMP CStreamFileWriterPin::Read(void* pv, ULONG cb, ULONG* pcbRead) {
  if (!pv) return STG_E_INVALIDPOINTER;
  CAutoLock lock(&m_pWriter->m_csFile);
  DWORD read = 0;
  if (!ReadFile(m_pWriter->m_hFile, pv, cb, &read, nullptr)) return STG_E_READFAULT;
  if (pcbRead) *pcbRead = read;
  // ReadFile succeeds at the end of the file with fewer bytes, so a short count becomes S_FALSE
  // and not an error.
  return read == cb ? S_OK : S_FALSE;
}

STDMETHODIMP CStreamFileWriterPin::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
  if (!pv) return STG_E_INVALIDPOINTER;
  ULONG written = 0;
  HRESULT hr = m_pWriter->WriteAt(-1, pv, cb, &written);
  if (pcbWritten) *pcbWritten = written;
  return hr;
}

STDMETHODIMP CStreamFileWriterPin::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
  // ~0u stands for an unknown origin, as the three valid methods are 0, 1 and 2.
  DWORD method = dwOrigin == STREAM_SEEK_SET ? FILE_BEGIN : dwOrigin == STREAM_SEEK_CUR ? FILE_CURRENT
               : dwOrigin == STREAM_SEEK_END ? FILE_END : ~0u;
  if (method == ~0u) return STG_E_INVALIDFUNCTION;
  CAutoLock lock(&m_pWriter->m_csFile);
  LARGE_INTEGER now;
  if (!SetFilePointerEx(m_pWriter->m_hFile, dlibMove, &now, method)) return STG_E_SEEKERROR;
  if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
  return S_OK;
}

STDMETHODIMP CStreamFileWriterPin::SetSize(ULARGE_INTEGER libNewSize) {
  CAutoLock lock(&m_pWriter->m_csFile);
  LARGE_INTEGER zero = {}, here, size;
  size.QuadPart = static_cast<LONGLONG>(libNewSize.QuadPart);
  if (!SetFilePointerEx(m_pWriter->m_hFile, zero, &here, FILE_CURRENT)) return STG_E_SEEKERROR;
  // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved there first. It is
  // put back afterwards even on failure, because a size change must not alter the stream position.
  BOOL ok = SetFilePointerEx(m_pWriter->m_hFile, size, nullptr, FILE_BEGIN) && SetEndOfFile(m_pWriter->m_hFile);
  SetFilePointerEx(m_pWriter->m_hFile, here, nullptr, FILE_BEGIN);
  return ok ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP CStreamFileWriterPin::Commit(DWORD) {
  CAutoLock lock(&m_pWriter->m_csFile);
  return FlushFileBuffers(m_pWriter->m_hFile) ? S_OK : STG_E_MEDIUMFULL;
}

STDMETHODIMP CStreamFileWriterPin::Stat(STATSTG* pstatstg, DWORD) {
  if (!pstatstg) return STG_E_INVALIDPOINTER;
  // Clearing the structure also leaves the name pointer null, so the caller has no string to free
  // whatever flag was passed.
  ZeroMemory(pstatstg, sizeof *pstatstg);
  pstatstg->type = STGTY_STREAM;
  CAutoLock lock(&m_pWriter->m_csFile);
  LARGE_INTEGER size;
  if (!GetFileSizeEx(m_pWriter->m_hFile, &size)) return STG_E_ACCESSDENIED;
  pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
  return S_OK;
}

CStreamFileWriter* CStreamFileWriter::Create(const std::wstring& path, std::string* error) {
  // Read access is needed for IStream::Read. Other programs may open the file for reading while it
  // is being written.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = HresultName(HRESULT_FROM_WIN32(GetLastError()));
    return nullptr;
  }
  auto* writer = new CStreamFileWriter(file);
  // The base classes start an object with a count of zero, so this makes the caller's reference.
  writer->AddRef();
  return writer;
}

CStreamFileWriter::CStreamFileWriter(HANDLE file)
    : CBaseFilter(L"avisink writer", nullptr, &m_csFilter, GUID_NULL), m_hFile(file) {
  HRESULT hr = S_OK;
  // The pin gets the filter lock, not m_csFile, which is taken only around file operations.
  m_pPin = new CStreamFileWriterPin(this, &m_csFilter, &hr);
}

CStreamFileWriter::~CStreamFileWriter() {
  // The pin reaches the handle through this filter, so it goes before the handle is closed.
  delete m_pPin;
  CloseHandle(m_hFile);
}

STDMETHODIMP CStreamFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(riid, IID_IAMFilterMiscFlags)) return GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Seek and write happen under one lock, so no other call can move the pointer between them.
// *written is set on failure too, and a partial write counts as failure.
HRESULT CStreamFileWriter::WriteAt(LONGLONG offset, const void* data, ULONG bytes, ULONG* written) {
  CAutoLock lock(&m_csFile);
  if (offset >= 0) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    if (!SetFilePointerEx(m_hFile, at, nullptr, FILE_BEGIN)) return STG_E_SEEKERROR;
  }
  DWORD n = 0;
  BOOL ok = WriteFile(m_hFile, data, bytes, &n, nullptr);
  *written = n;
  return ok && n == bytes ? S_OK : STG_E_MEDIUMFULL;
}

}  // namespace mivograph
