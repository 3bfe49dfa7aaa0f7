// The video buffer filter's two pages: buffer count and copy switch with the buffer statistics,
// through IBufferFilter alone. They differ only in dialog, tab title and class identifier.
#pragma once
#include "buffers_page.h"

// "Mivo VideoBufferFilter Properties": the buffer page's dialog, its skip field left unused.
class CVideoBufferFilterProperties : public CBufferSettingsPage, public CFactoryCreated<CVideoBufferFilterProperties> {
 public:
 private:
  friend class CFactoryCreated<CVideoBufferFilterProperties>;
  CVideoBufferFilterProperties(IUnknown* pOuter, HRESULT* phr);
};

// "Mivo VideoBufferFilter Properties1": a dialog of its own, without the skip field.
class CVideoBufferFilterProperties1 : public CBufferSettingsPage,
                                      public CFactoryCreated<CVideoBufferFilterProperties1> {
 public:
 private:
  friend class CFactoryCreated<CVideoBufferFilterProperties1>;
  CVideoBufferFilterProperties1(IUnknown* pOuter, HRESULT* phr);
};
