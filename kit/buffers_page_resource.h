// Resource identifiers of the buffers page: the "Buffers" dialog and tab title, and the controls
// every dialog of the page shares (the video buffer filter's own dialog uses them too).
#pragma once

#define IDD_BUFFERS_PAGE 104
#define IDS_BUFFERS_TITLE 1018

#define IDC_BUFFERS 1020
#define IDC_STATE_BUFFERS 1021
#define IDC_STATE_FREEBUFFERS 1022
#define IDC_COPYBUFFER 1023
#define IDC_SKIPFRAMES 1024
