// "Mivo BufferFilter Properties": the buffers page with the skip setting.
#pragma once
#include "buffers_page.h"

class CBufferFilterProperties : public CBufferSettingsPage, public CFactoryCreated<CBufferFilterProperties> {
 public:
 private:
  friend class CFactoryCreated<CBufferFilterProperties>;
  CBufferFilterProperties(IUnknown* pOuter, HRESULT* phr);
};
