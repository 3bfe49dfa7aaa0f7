// The platform's property frame (OleCreatePropertyFrame) on one of the library's filters, either
// modal on the calling thread or on a thread of its own beside a running graph.
#pragma once
#include <windows.h>
#include <unknwn.h>

#include "com_ptr.h"

#include <string>

#include <filter_record.h>

namespace mivograph {

// Shows the filter's pages until the user closes the frame. The frame creates pages through the
// registry, so unregistered pages are a Failure that says to run 'mivograph register'.
void ShowPropertyFrame(IUnknown* filter, const std::wstring& caption);

// The frame on its own single-threaded apartment, so the graph keeps streaming meanwhile.
class PropertyFrameThread {
 public:
  PropertyFrameThread(IUnknown* filter, const std::wstring& caption);
  ~PropertyFrameThread();
  PropertyFrameThread(const PropertyFrameThread&) = delete;
  PropertyFrameThread& operator=(const PropertyFrameThread&) = delete;

  bool Running() const;
  // Cancels the frame as its Cancel button would, so an error never waits on the user.
  void Close();
  HANDLE Handle() const { return m_thread; }
  // Empty while running or when the frame opened and closed normally.
  std::string Error() const { return m_error; }

 private:
  static DWORD WINAPI Main(LPVOID self);
  ComPtr<IUnknown> m_filter;
  std::wstring m_caption;
  std::string m_error;
  HANDLE m_thread = nullptr;
  DWORD m_threadId = 0;
};

// "name=value ..." of every setting, read through the filter's control interface.
std::string SettingsLine(const mivo::FilterDescription& description, IUnknown* filter);

}  // namespace mivograph
