// Resource identifiers of the time offset page: its dialog, controls and tab title.
#pragma once

#define IDD_TIMEOFFSET_PAGE 106
#define IDS_TIMEOFFSET_TITLE 1020

#define IDC_TIMEOFFSET_LABEL 1006
#define IDC_TIMEOFFSET 1025
