// Resource identifiers of the video buffer filter's second page: the "VideoBuffers" dialog and
// tab title. Its first page is the buffers page's "Buffers" dialog; both use that page's controls.
#pragma once
#include <buffers_page_resource.h>

#define IDD_VIDEOBUFFERS_PAGE 105
#define IDS_VIDEOBUFFERS_TITLE 1019
