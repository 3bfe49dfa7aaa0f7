// The buffer filter's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include <setup_pins.h>

#include "buffer_filter.h"
#include "buffer_filter_record.h"
#include "buffer_page.h"

namespace mivo {

inline constexpr AMOVIESETUP_FILTER sudBufferFilter = {kBufferFilterRecord.clsid, kBufferFilterRecord.displayName,
                                                       MERIT_DO_NOT_USE, sudPinsAnyType.size(), sudPinsAnyType.data()};

inline constexpr CFactoryTemplate kBufferFilterClasses[] = {
    {kBufferFilterRecord.displayName, kBufferFilterRecord.clsid, CBufferFilter::CreateInstance, nullptr,
     &sudBufferFilter},
    {kBufferFilterPages[0].displayName, kBufferFilterPages[0].clsid, CBufferFilterProperties::CreateInstance, nullptr,
     nullptr},
};

}  // namespace mivo
