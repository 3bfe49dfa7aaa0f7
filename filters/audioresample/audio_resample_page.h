// "Mivo AudioResample Properties": output channels and rate from fixed lists, Compensate and
// Resample, Smooth drift, and the connected input's format refreshed once a second.
#pragma once
#include <mivo/iaudioresample.h>
#include <mivo/iaudioresampledrift.h>

#include "kit.h"

class CAudioResampleProperties : public CSettingsPropertyPage, public CFactoryCreated<CAudioResampleProperties> {
 public:
  // CSettingsPropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  void WriteSettings() override;
  void OnRefresh(HWND hwnd) override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class CFactoryCreated<CAudioResampleProperties>;
  CAudioResampleProperties(IUnknown* pOuter, HRESULT* phr);

  ComPtr<IAudioResample> m_pAudioResample;  // held while connected
  ComPtr<IAudioResampleDrift> m_pDrift;     // held while connected; null for an object without it
};
