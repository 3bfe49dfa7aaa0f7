// The class table: a row is all a class needs to become creatable and registered. Each filter's
// classes array gives its rows, the filter's first, then its pages'; the build writes them in the
// order of module/filters.cmake (filter_class_rows.inc in the build tree), which lookup and
// registration walk.
#include "filter_classes.h"

const CFactoryTemplate g_Templates[] = {
#include "filter_class_rows.inc"
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
