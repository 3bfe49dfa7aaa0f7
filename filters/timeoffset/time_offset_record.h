// "Mivo TimeOffset" as hosts, the module, mivograph and the tests know it: its names, class, page,
// settings through ITimeOffsetFilter, the medium the tests drive it with and how it delivers.
#pragma once
#include <filter_record.h>
#include <mivo/imivostatistics.h>
#include <mivo/itimeoffsetfilter.h>

namespace mivo {

inline constexpr SettingDefault<REFERENCE_TIME> DEFAULT_TIME_OFFSET = DefaultOf<REFERENCE_TIME>("0");

// Through zero to 40 ms either side.
inline constexpr SettingValue kTimeOffsetStressOffsets[] = {{0}, {400000}, {-400000}};

using TimeOffsetControl = ControlInterface<ITimeOffsetFilter, IID_ITimeOffsetFilter>;

inline constexpr FilterSetting kTimeOffsetSettings[] = {
    {"offset", SettingType::Time, "ITimeOffsetFilter::SetTimeOffset", "100 ns", DEFAULT_TIME_OFFSET.text,
     "added to the start and stop time of every sample; any value, negative ones included",
     TimeOffsetControl::Get<&ITimeOffsetFilter::GetTimeOffset>,
     TimeOffsetControl::Set<&ITimeOffsetFilter::SetTimeOffset>,
     {"`SetTimeOffset(REFERENCE_TIME)` / `GetTimeOffset(REFERENCE_TIME*)`", "100 ns, signed, any value"},
     kTimeOffsetStressOffsets},
};

inline constexpr FilterPage kTimeOffsetPages[] = {
    {L"Mivo TimeOffset Properties", &CLSID_MivoTimeOffsetProperties},
};

inline constexpr FilterControl kTimeOffsetControls[] = {
    {&IID_ITimeOffsetFilter, "ITimeOffsetFilter"},
};

inline constexpr FilterDescription kTimeOffsetRecord = DescribeFilter(
    "TimeOffset", "time-offset", L"Mivo TimeOffset", &CLSID_MivoTimeOffset, kTimeOffsetSettings, kTimeOffsetPages,
    kTimeOffsetControls, TestMedium::Wave, Delivery::OnUpstreamThread, MIVO_PART_STREAM | MIVO_PART_TIME_OFFSET);

}  // namespace mivo
