// The class table: a row is all a class needs to become creatable and registered. Each filter's
// classes array gives its rows, the filter's first, then its pages'; the build writes them in the
// order of module/filters.cmake, which lookup and registration walk: 0 VideoFrameEater, 1 its
// page, 2 AudioResample, 3 its page, 4 BufferFilter, 5 its page, 6 VideoBufferFilter, 7 and 8 its
// pages, 9 TimeOffset, 10 its page.
#include "filter_classes.h"

const CFactoryTemplate g_Templates[] = {
#include "filter_class_rows.inc"
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
