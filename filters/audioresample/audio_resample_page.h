// "Mivo AudioResample Properties": output channels and rate from fixed lists, Compensate and
// Resample, and the connected input's format refreshed once a second.
#pragma once
#include <mivo/iaudioresample.h>

#include "streams.h"

class CAudioResampleProperties : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);
  ~CAudioResampleProperties() override;

  // IPropertyPage
  STDMETHODIMP Apply() override;

  // CBasePropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CAudioResampleProperties(IUnknown* pOuter);

  IAudioResample* m_pAudioResample;  // held while connected
};
