/*
 * Both constructors only hand a dialog and a title to CBufferSettingsPage and leave the HRESULT
 * argument untouched.
 */
#include "video_buffer_pages.h"

#include "video_buffer_resource.h"

CVideoBufferFilterProperties::CVideoBufferFilterProperties(IUnknown* pOuter, HRESULT*)
    : CBufferSettingsPage(pOuter, IDD_BUFFERS_PAGE, IDS_BUFFERS_TITLE, false) {}

CVideoBufferFilterProperties1::CVideoBufferFilterProperties1(IUnknown* pOuter, HRESULT*)
    : CBufferSettingsPage(pOuter, IDD_VIDEOBUFFERS_PAGE, IDS_VIDEOBUFFERS_TITLE, false) {}
