// This library's filter kit over the platform's base classes: what a filter or page of ours includes.
#pragma once
#include "streams.h"

#include "dropped_frames.h"
#include "page_list.h"
#include "settings_page.h"
#include "statistics_filter.h"
#include "stream_statistics.h"
