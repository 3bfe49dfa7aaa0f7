// Resource identifiers of the frame eater's page: its dialog, controls and tab title.
#pragma once

#define IDD_FRAMEEATER_PAGE 102
#define IDS_FRAMEEATER_TITLE 1016

#define IDC_FRAMERATE 1013
#define IDC_FRAMEEATER_COMPENSATE 1014
