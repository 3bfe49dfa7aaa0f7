// The video buffer filter's two pages: buffer count and copy switch with the buffer statistics,
// through IBufferFilter alone. They differ only in dialog, tab title and class identifier.
#pragma once
#include "buffer_page.h"

// "Mivo VideoBufferFilter Properties": the buffer page's dialog, its skip field left unused.
class CVideoBufferFilterProperties : public CBufferSettingsPage {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);

 private:
  explicit CVideoBufferFilterProperties(IUnknown* pOuter);
};

// "Mivo VideoBufferFilter Properties1": a dialog of its own, without the skip field.
class CVideoBufferFilterProperties1 : public CBufferSettingsPage {
 public:
  static CUnknown* CreateInstance(IUnknown* pOuter, HRESULT* phr);

 private:
  explicit CVideoBufferFilterProperties1(IUnknown* pOuter);
};
