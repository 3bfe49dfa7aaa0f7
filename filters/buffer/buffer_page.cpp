/*
 * Sets up the page by handing its dialog and title resources to the shared base page, which does
 * the rest.
 */
#include "buffer_page.h"

#include "buffers_page_resource.h"

CBufferFilterProperties::CBufferFilterProperties(IUnknown* pOuter, HRESULT*)
    : CBufferSettingsPage(pOuter, IDD_BUFFERS_PAGE, IDS_BUFFERS_TITLE, true) {}
