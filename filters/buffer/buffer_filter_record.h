// "Mivo BufferFilter" as hosts, the module, mivograph and the tests know it: its names, class, page,
// settings through IBufferFilter and IBufferFilter2, the medium the tests drive it with and how it delivers.
#pragma once
#include <filter_record.h>
#include <mivo/imivostatistics.h>
#include <mivo/ibufferfilter.h>

namespace mivo {

// The literal is held once and read two ways: the settings table below takes its .text, while code
// that needs the number can take .value.
inline constexpr SettingDefault<LONG> DEFAULT_BUFFER_COUNT = DefaultOf<LONG>("2");
// Has to stay exactly 1 for payload to flow by default; a default of 2 would count as off and
// deliver samples without data.
inline constexpr SettingDefault<LONG> DEFAULT_COPY_BUFFER = DefaultOf<LONG>("1");
// Zero drops nothing, so a run begins with its first media sample.
inline constexpr SettingDefault<LONG> DEFAULT_SKIP_FIRST_FRAMES = DefaultOf<LONG>("0");
// The worker runs at the priority it was created with until a host sets another.
inline constexpr SettingDefault<LONG> DEFAULT_DELIVERY_PRIORITY = DefaultOf<LONG>("0");

// One value for each side of the switch: 0 sends times and flags alone, 1 copies the payload too.
inline constexpr SettingValue kBufferFilterStressCopy[] = {{0}, {1}};
// No drop, a single drop and a repeated drop. Since the count applies from the next start, a value
// set in mid-run leaves that run unchanged.
inline constexpr SettingValue kBufferFilterStressSkip[] = {{0}, {1}, {2}};
// THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL.
inline constexpr SettingValue kBufferFilterStressPriority[] = {{0}, {1}};

using BufferFilterControl = ControlInterface<IBufferFilter, IID_IBufferFilter>;
using BufferFilter2Control = ControlInterface<IBufferFilter2, IID_IBufferFilter2>;

// Rows name the interface they go through: skip needs IBufferFilter2, the others IBufferFilter. A
// row can lack one direction: priority has NotReadable for its getter, and free has a null setter
// because it is a computed reading. With 2 buffers and 1 entry waiting in the queue, free reads 1.
inline constexpr FilterSetting kBufferFilterSettings[] = {
    {"buffers", SettingType::Integer, "IBufferFilter::SetBufferCount", "buffers", DEFAULT_BUFFER_COUNT.text,
     "fewest output buffers, at least as many as upstream has; set only while the output is unconnected",
     BufferFilterControl::Get<&IBufferFilter::GetBufferCount>,
     BufferFilterControl::Set<&IBufferFilter::SetBufferCount>,
     {"`SetBufferCount(LONG)` / `GetBufferCount(LONG*)`", "buffers; only while the output is unconnected"}},
    {"copy", SettingType::Switch, "IBufferFilter::SetCopyBuffer", "", DEFAULT_COPY_BUFFER.text,
     "payload copied only at exactly 1; any other value delivers samples with times and flags but no data",
     BufferFilterControl::Get<&IBufferFilter::GetCopyBuffer>, BufferFilterControl::Set<&IBufferFilter::SetCopyBuffer>,
     {"`SetCopyBuffer(LONG)` / `GetCopyBuffer(LONG*)`", "switch, on only at exactly 1"},
     kBufferFilterStressCopy},
    {"skip", SettingType::Integer, "IBufferFilter2::SetSkipFirstFrames", "samples", DEFAULT_SKIP_FIRST_FRAMES.text,
     "media samples dropped at the start of every run; a change applies from the next start",
     BufferFilter2Control::Get<&IBufferFilter2::GetSkipFirstFrames>,
     BufferFilter2Control::Set<&IBufferFilter2::SetSkipFirstFrames>,
     {"`SetSkipFirstFrames(LONG)` / `GetSkipFirstFrames(LONG*)` (`IBufferFilter2`)", "media samples, from the next start"},
     kBufferFilterStressSkip},
    {"priority", SettingType::Priority, "IBufferFilter::SetDeliveryPriority", "Win32 thread priority",
     DEFAULT_DELIVERY_PRIORITY.text,
     "priority of the delivery worker, -15 to 15; only while paused or running, and not kept for the next "
     "run",
     NotReadable, BufferFilterControl::Set<&IBufferFilter::SetDeliveryPriority>,
     {"`SetDeliveryPriority(LONG)`", "Win32 thread priority, while paused or running"},
     kBufferFilterStressPriority},
    {"free", SettingType::Integer, "IBufferFilter::GetFreeBufferCount", "buffers", "0",
     "the buffer count minus the entries waiting in the delivery queue; 0 while stopped",
     BufferFilterControl::Get<&IBufferFilter::GetFreeBufferCount>, nullptr,
     {"`GetFreeBufferCount(LONG*)`", "buffers not waiting in the queue; 0 while stopped", ""}},
};

// The class table pairs entry 0 with CBufferFilterProperties, so a page put ahead of this one
// would give that class the wrong name and CLSID.
inline constexpr FilterPage kBufferFilterPages[] = {
    {L"Mivo BufferFilter Properties", &CLSID_MivoBufferFilterProperties},
};

// Both interfaces are listed because the settings above are split between them.
inline constexpr FilterControl kBufferFilterControls[] = {
    {&IID_IBufferFilter, "IBufferFilter"},
    {&IID_IBufferFilter2, "IBufferFilter2"},
};

// The class table and the filter-mapper record take their CLSID and display name from here, so the
// two cannot disagree. FromWorker states that samples go downstream on the delivery worker and not
// on the thread that called Receive.
inline constexpr FilterDescription kBufferFilterRecord = DescribeFilter(
    "BufferFilter", "buffer", L"Mivo BufferFilter", &CLSID_MivoBufferFilter, kBufferFilterSettings, kBufferFilterPages,
    kBufferFilterControls, TestMedium::Wave, Delivery::FromWorker, MIVO_PART_STREAM | MIVO_PART_BUFFERING);

}  // namespace mivo
