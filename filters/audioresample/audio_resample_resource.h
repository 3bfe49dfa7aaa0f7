// Resource identifiers of the audio resample page: its dialog, controls and tab title.
#pragma once

#define IDD_AUDIORESAMPLE_PAGE 103
#define IDS_AUDIORESAMPLE_TITLE 1017

// The page marks itself dirty on commands from the range IDC_COMPENSATE to IDC_SAMPLERATES.
#define IDC_COMPENSATE 1014
#define IDC_RESAMPLE 1015
#define IDC_CHANNELS 1016
#define IDC_SAMPLERATES 1017
#define IDC_INPUT_CHANNELS 1018
#define IDC_INPUT_SAMPLERATE 1019
#define IDC_SMOOTH_DRIFT 1020  // IAudioResampleDrift; marks the page dirty too
