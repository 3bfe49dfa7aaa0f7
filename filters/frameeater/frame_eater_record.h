// "Mivo VideoFrameEater" as hosts, the module, mivograph and the tests know it: its names, class, page,
// settings through IVideoFrameEater, the medium the tests drive it with and how it delivers.
#pragma once
#include <filter_record.h>
#include <mivo/imivostatistics.h>
#include <mivo/ivideoframeeater.h>

namespace mivo {

// At 29.97 a frame lasts about 333,667 units of 100 ns, which is the spacing between repeated
// copies.
inline constexpr SettingDefault<double> DEFAULT_FRAME_RATE = DefaultOf<double>("29.97");
inline constexpr SettingDefault<BOOL> DEFAULT_FRAME_COMPENSATE = DefaultOf<BOOL>("1");

// A rate sits in the second, floating-point member; switches and counts use the first. 15 is about
// half the default rate.
inline constexpr SettingValue kFrameEaterStressRates[] = {{0, 29.97}, {0, 15.0}};
// 0 bypasses the pacer, so a frame yields one copy; 1 lets the pacer choose the number.
inline constexpr SettingValue kFrameEaterStressCompensate[] = {{0}, {1}};

using FrameEaterControl = ControlInterface<IVideoFrameEater, IID_IVideoFrameEater>;

// Both setters also make the next frame re-arm the pacer, so a change in mid-run starts pacing
// afresh from that frame. The upper limit on the rate is the point where a frame lasts exactly one
// 100 ns unit.
inline constexpr FilterSetting kFrameEaterSettings[] = {
    {"rate", SettingType::Double, "IVideoFrameEater::SetFrameRate", "frames per second", DEFAULT_FRAME_RATE.text,
     "target output rate; frames are dropped or repeated to follow it. A rate that is not positive and "
     "finite, "
     "or above 10000000, passes every frame through once",
     FrameEaterControl::Get<&IVideoFrameEater::GetFrameRate>, FrameEaterControl::Set<&IVideoFrameEater::SetFrameRate>,
     {"`SetFrameRate(double)` / `GetFrameRate(double*)`", "frames per second"},
     kFrameEaterStressRates},
    {"compensate", SettingType::Switch, "IVideoFrameEater::SetCompensate", "", DEFAULT_FRAME_COMPENSATE.text,
     "non-zero: drop and repeat frames to follow the rate; 0: every frame passes once with its own times",
     FrameEaterControl::Get<&IVideoFrameEater::GetCompensate>,
     FrameEaterControl::Set<&IVideoFrameEater::SetCompensate>,
     {"`SetCompensate(BOOL)` / `GetCompensate(BOOL*)`", "switch, any non-zero value is on"},
     kFrameEaterStressCompensate},
};

// GetPages hands out this list, and the class table ties entry 0 to CVideoFrameEaterProperties.
inline constexpr FilterPage kFrameEaterPages[] = {
    {L"Mivo VideoFrameEater Properties", &CLSID_MivoVideoFrameEaterProperties},
};

inline constexpr FilterControl kFrameEaterControls[] = {
    {&IID_IVideoFrameEater, "IVideoFrameEater"},
};

// Receive delivers a frame's copies before it returns, hence OnUpstreamThread. The filter's
// constructor adds MIVO_PART_PACER to its statistics as well, so keep both in step.
inline constexpr FilterDescription kFrameEaterRecord =
    DescribeFilter("VideoFrameEater", "frame-eater", L"Mivo VideoFrameEater", &CLSID_MivoVideoFrameEater,
                   kFrameEaterSettings, kFrameEaterPages, kFrameEaterControls, TestMedium::AviYuy2,
                   Delivery::OnUpstreamThread, MIVO_PART_STREAM | MIVO_PART_PACER);

}  // namespace mivo
