// The buffers page both buffering filters show: buffer count, CopyBuffer and, on the buffer
// filter's page, the samples skipped at start, with the buffer statistics refreshed once a second.
// Its "Buffers" dialog and title are in buffers_page.rc; the pages of the two filters are this
// page with their own dialog, title and class.
#pragma once
#include <mivo/ibufferfilter.h>

#include "kit.h"

class CBufferSettingsPage : public CSettingsPropertyPage {
 public:
  // CSettingsPropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  void WriteSettings() override;
  void OnRefresh(HWND hwnd) override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 protected:
  // withSkip: the page shows and applies IBufferFilter2's skip count, and needs that interface.
  CBufferSettingsPage(IUnknown* pOuter, int dialogId, int titleId, bool withSkip);

  ComPtr<IBufferFilter> m_pBufferFilter;    // held while connected
  ComPtr<IBufferFilter2> m_pBufferFilter2;  // held while connected, on the page with the skip setting

 private:
  const bool m_bWithSkip;
};
