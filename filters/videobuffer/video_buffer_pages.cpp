#include "video_buffer_pages.h"

#include "resource.h"

CUnknown* CVideoBufferFilterProperties::CreateInstance(IUnknown* pOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CVideoBufferFilterProperties(pOuter);
  if (!page) *phr = E_OUTOFMEMORY;
  return page;
}

CVideoBufferFilterProperties::CVideoBufferFilterProperties(IUnknown* pOuter)
    : CBufferSettingsPage(pOuter, IDD_BUFFERS_PAGE, IDS_BUFFERS_TITLE, false) {}

CUnknown* CVideoBufferFilterProperties1::CreateInstance(IUnknown* pOuter, HRESULT* phr) {
  auto* page = new (std::nothrow) CVideoBufferFilterProperties1(pOuter);
  if (!page) *phr = E_OUTOFMEMORY;
  return page;
}

CVideoBufferFilterProperties1::CVideoBufferFilterProperties1(IUnknown* pOuter)
    : CBufferSettingsPage(pOuter, IDD_VIDEOBUFFERS_PAGE, IDS_VIDEOBUFFERS_TITLE, false) {}
