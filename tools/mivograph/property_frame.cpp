/*
 * Opens the platform's property frame on one filter, on the calling thread or on a worker, and
 * prints a filter's settings as text. Both ways go through OpenFrame, which returns its failure as
 * text: ShowPropertyFrame passes it to Fail, while the worker leaves it in m_error. The worker
 * writes m_error without a lock, so read it once Running() is false.
 */
#include "property_frame.h"

#include <ocidl.h>
#include <olectl.h>

#include "errors.h"
#include "hresult_names.h"
#include "setting_values.h"

namespace mivograph {

namespace {

// The frame's own failure, as text; empty on success.
std::string OpenFrame(IUnknown* filter, const std::wstring& caption) {
  ComPtr<ISpecifyPropertyPages> specify;
  if (FAILED(filter->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress())))
    return "the filter names no property pages";
  CAUUID pages = {};
  HRESULT hr = specify->GetPages(&pages);
  specify.Reset();
  if (FAILED(hr)) return "cannot list the filter's pages: " + HresultName(hr);
  std::string error;
  // Asks for the class object of each page first, so an unregistered page gives a message that
  // names the cure.
  for (ULONG i = 0; i < pages.cElems && error.empty(); ++i) {
    ComPtr<IClassFactory> factory;
    if (FAILED(CoGetClassObject(pages.pElems[i], CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                factory.ReleaseAndGetVoidAddress())))
      error = "the filter's pages are not registered; run 'mivograph register' first";
  }
  if (error.empty()) {
    hr = OleCreatePropertyFrame(nullptr, 40, 40, caption.c_str(), 1, &filter, pages.cElems, pages.pElems,
                                LOCALE_USER_DEFAULT, 0, nullptr);
    if (FAILED(hr)) error = "cannot open the property frame: " + HresultName(hr);
  }
  // The caller of GetPages owns the array, so failed and successful openings both come through
  // here to free it.
  CoTaskMemFree(pages.pElems);
  return error;
}

BOOL CALLBACK CancelWindow(HWND hwnd, LPARAM) {
  PostMessageW(hwnd, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

}  // namespace

void ShowPropertyFrame(IUnknown* filter, const std::wstring& caption) {
  std::string error = OpenFrame(filter, caption);
  if (!error.empty()) Fail(error);
}

PropertyFrameThread::PropertyFrameThread(IUnknown* filter, const std::wstring& caption)
    : m_filter(filter), m_caption(caption) {
  m_thread = CreateThread(nullptr, 0, Main, this, 0, &m_threadId);
  if (!m_thread) m_error = "cannot start the property frame's thread";
}

PropertyFrameThread::~PropertyFrameThread() {
  // Close is repeated every 200 ms because a single pass finds nothing to cancel if the frame has
  // no window yet. The object must outlive the thread, which works through a pointer to it.
  if (m_thread) {
    while (WaitForSingleObject(m_thread, 200) == WAIT_TIMEOUT) Close();
    CloseHandle(m_thread);
  }
}

void PropertyFrameThread::Close() { EnumThreadWindows(m_threadId, CancelWindow, 0); }

bool PropertyFrameThread::Running() const { return m_thread && WaitForSingleObject(m_thread, 0) == WAIT_TIMEOUT; }

DWORD WINAPI PropertyFrameThread::Main(LPVOID self) {
  auto* frame = static_cast<PropertyFrameThread*>(self);
  // Pages are windows: they live in a single-threaded apartment of their own.
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  frame->m_error = OpenFrame(frame->m_filter.Get(), frame->m_caption);
  if (SUCCEEDED(hr)) CoUninitialize();
  return 0;
}

std::string SettingsLine(const mivo::FilterDescription& description, IUnknown* filter) {
  std::string line;
  for (int i = 0; i < description.settingCount; ++i) {
    const mivo::FilterSetting& s = description.settings[i];
    mivo::SettingValue value;
    if (FAILED(s.get(filter, &value))) continue;
    if (!line.empty()) line += ' ';
    line += std::string(s.name) + "=" + FormatSettingValue(s.type, value);
  }
  return line;
}

}  // namespace mivograph
