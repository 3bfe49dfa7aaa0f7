// The class table: a row is all a class needs to become creatable and registered.
#include <mivo/itimeoffsetfilter.h>

#include "setup_data.h"
#include "time_offset_filter.h"

const CFactoryTemplate g_Templates[] = {
    {L"Mivo TimeOffset", &CLSID_MivoTimeOffset, CTimeOffsetFilter::CreateInstance, nullptr, &sudTimeOffset},
};

const int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
