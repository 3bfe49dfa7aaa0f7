// "Mivo VideoFrameEater Properties": the target rate from a fixed list, and the Compensate switch.
#pragma once
#include <mivo/ivideoframeeater.h>

#include "streams.h"

class CVideoFrameEaterProperties : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);
  ~CVideoFrameEaterProperties() override;

  // IPropertyPage
  STDMETHODIMP Apply() override;

  // CBasePropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CVideoFrameEaterProperties(IUnknown* pOuter);
  void FillRateList(HWND hwnd);

  IVideoFrameEater* m_pVideoFrameEater;  // held while connected
};
