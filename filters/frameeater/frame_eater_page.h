// "Mivo VideoFrameEater Properties": the target rate from a fixed list, and the Compensate switch.
#pragma once
#include <mivo/ivideoframeeater.h>

#include "kit.h"

class CVideoFrameEaterProperties : public CSettingsPropertyPage, public CFactoryCreated<CVideoFrameEaterProperties> {
 public:
  // CSettingsPropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  void WriteSettings() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class CFactoryCreated<CVideoFrameEaterProperties>;
  CVideoFrameEaterProperties(IUnknown* pOuter, HRESULT* phr);
  void FillRateList(HWND hwnd);

  ComPtr<IVideoFrameEater> m_pVideoFrameEater;  // held while connected
};
