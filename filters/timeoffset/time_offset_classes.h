// The time offset filter's rows of the module's class table, the filter's first, and the
// filter-mapper record they register.
#pragma once
#include <setup_pins.h>

#include "time_offset_filter.h"
#include "time_offset_page.h"
#include "time_offset_record.h"

namespace mivo {

inline constexpr AMOVIESETUP_FILTER sudTimeOffset = {kTimeOffsetRecord.clsid, kTimeOffsetRecord.displayName,
                                                     MERIT_DO_NOT_USE, sudPinsAnyType.size(), sudPinsAnyType.data()};

inline constexpr CFactoryTemplate kTimeOffsetClasses[] = {
    {kTimeOffsetRecord.displayName, kTimeOffsetRecord.clsid, CTimeOffsetFilter::CreateInstance, nullptr,
     &sudTimeOffset},
    {kTimeOffsetPages[0].displayName, kTimeOffsetPages[0].clsid, CTimeOffsetFilterProp::CreateInstance, nullptr,
     nullptr},
};

}  // namespace mivo
