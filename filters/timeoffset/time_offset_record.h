// "Mivo TimeOffset" as hosts, the module and mivograph know it: its names, class, page and
// settings through ITimeOffsetFilter.
#pragma once
#include <filter_record.h>
#include <mivo/itimeoffsetfilter.h>

namespace mivo {

inline constexpr SettingDefault<REFERENCE_TIME> DEFAULT_TIME_OFFSET = DefaultOf<REFERENCE_TIME>("0");

using TimeOffsetControl = ControlInterface<ITimeOffsetFilter, IID_ITimeOffsetFilter>;

inline constexpr FilterSetting kTimeOffsetSettings[] = {
    {"offset", SettingType::Time, "ITimeOffsetFilter::SetTimeOffset", "100 ns", DEFAULT_TIME_OFFSET.text,
     "added to the start and stop time of every sample; any value, negative ones included",
     TimeOffsetControl::Get<&ITimeOffsetFilter::GetTimeOffset>,
     TimeOffsetControl::Set<&ITimeOffsetFilter::SetTimeOffset>},
};

inline constexpr FilterPage kTimeOffsetPages[] = {
    {L"Mivo TimeOffset Properties", &CLSID_MivoTimeOffsetProperties},
};

inline constexpr FilterDescription kTimeOffsetRecord =
    DescribeFilter("TimeOffset", L"Mivo TimeOffset", &CLSID_MivoTimeOffset, kTimeOffsetSettings, kTimeOffsetPages);

}  // namespace mivo
