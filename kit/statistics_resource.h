// Control identifiers of the statistics group a page's dialog may hold: a group box and rows of a
// label and a value. A dialog holds the rows its filter has; a row the filter does not fill is hidden.
#pragma once

#define IDC_STATS_GROUP 1100

// Every filter's stream counters.
#define IDC_STATS_SAMPLES_LABEL 1101
#define IDC_STATS_SAMPLES 1102
#define IDC_STATS_BYTES_LABEL 1103
#define IDC_STATS_BYTES 1104
#define IDC_STATS_NOT_DELIVERED_LABEL 1105
#define IDC_STATS_NOT_DELIVERED 1106
#define IDC_STATS_BUFFER_WAIT_LABEL 1107
#define IDC_STATS_BUFFER_WAIT 1108
#define IDC_STATS_LAST_START_LABEL 1109
#define IDC_STATS_LAST_START 1110

// The time offset filter's.
#define IDC_STATS_CUT_LABEL 1111
#define IDC_STATS_CUT 1112

// The buffering filters' delivery queue.
#define IDC_STATS_QUEUED_LABEL 1113
#define IDC_STATS_QUEUED 1114
#define IDC_STATS_SKIPPED_LABEL 1115
#define IDC_STATS_SKIPPED 1116

// The audio resample filter's.
#define IDC_STATS_FRAMES_LABEL 1117
#define IDC_STATS_FRAMES 1118
#define IDC_STATS_SILENCE_LABEL 1119
#define IDC_STATS_SILENCE 1120
#define IDC_STATS_DRIFT_LABEL 1121
#define IDC_STATS_DRIFT 1122
#define IDC_STATS_CORRECTIONS_LABEL 1123
#define IDC_STATS_CORRECTIONS 1124

// The frame pacer's, on the frame eater and the video buffer filter.
#define IDC_STATS_PACED_LABEL 1125
#define IDC_STATS_PACED 1126
#define IDC_STATS_PACER_OFFSET_LABEL 1127
#define IDC_STATS_PACER_OFFSET 1128
