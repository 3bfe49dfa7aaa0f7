// "Mivo TimeOffset Properties": the offset in whole milliseconds, in one edit field.
#pragma once
#include <mivo/itimeoffsetfilter.h>

#include "streams.h"

class CTimeOffsetFilterProp : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);
  ~CTimeOffsetFilterProp() override;

  // IPropertyPage
  STDMETHODIMP Apply() override;

  // CBasePropertyPage overrides
  HRESULT OnConnect(IUnknown* pUnknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CTimeOffsetFilterProp(IUnknown* pOuter);

  ITimeOffsetFilter* m_pTimeOffset;  // held while connected
};
