// "Mivo TimeOffset Properties": the offset in whole milliseconds, in one edit field.
#pragma once
#include <mivo/itimeoffsetfilter.h>

#include "kit.h"

class CTimeOffsetFilterProp : public CSettingsPropertyPage, public CFactoryCreated<CTimeOffsetFilterProp> {
 public:
  // CSettingsPropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  void WriteSettings() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class CFactoryCreated<CTimeOffsetFilterProp>;
  CTimeOffsetFilterProp(IUnknown* pOuter, HRESULT* phr);

  ComPtr<ITimeOffsetFilter> m_pTimeOffset;  // held while connected
};
