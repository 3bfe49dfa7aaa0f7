// The buffer pages: buffer count, CopyBuffer and (on the buffer filter's page) the samples skipped
// at start, with the buffer statistics refreshed once a second. "Mivo BufferFilter Properties" is
// one; the video buffer filter's two pages are the same page without the skip setting.
#pragma once
#include <mivo/ibufferfilter.h>

#include "streams.h"

class CBufferSettingsPage : public CSettingsPropertyPage {
 public:
  ~CBufferSettingsPage() override;

  // CSettingsPropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  void WriteSettings() override;
  void OnRefresh(HWND hwnd) override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // withSkip: the page shows and applies IBufferFilter2's skip count, and needs that interface.
  CBufferSettingsPage(IUnknown* pOuter, int dialogId, int titleId, bool withSkip);

  IBufferFilter* m_pBufferFilter;    // held while connected
  IBufferFilter2* m_pBufferFilter2;  // held while connected, on the page with the skip setting

 private:
  const bool m_bWithSkip;
};

class CBufferFilterProperties : public CBufferSettingsPage, public CFactoryCreated<CBufferFilterProperties> {
 public:
 private:
  friend class CFactoryCreated<CBufferFilterProperties>;
  CBufferFilterProperties(IUnknown* pOuter, HRESULT* phr);
};
