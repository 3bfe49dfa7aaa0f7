// "Mivo VideoBufferFilter" as hosts, the module, mivograph and the tests know it: its names, class, two pages,
// settings through IBufferFilter, the medium the tests drive it with and how it delivers.
#pragma once
#include <filter_record.h>
#include <mivo/imivostatistics.h>
#include <mivo/ibufferfilter.h>

namespace mivo {

// The constructor hands this value to the buffering base, and the settings table shows the same
// literal as text, so the two cannot drift apart. It is a minimum: DecideBufferSize takes the
// upstream count when that is larger.
inline constexpr SettingDefault<LONG> DEFAULT_VIDEO_BUFFER_COUNT = DefaultOf<LONG>("2");
// Receive tests this switch for zero only, after taking over any attached media type, so 1 and 2
// behave alike in this filter.
inline constexpr SettingDefault<LONG> DEFAULT_VIDEO_COPY_BUFFER = DefaultOf<LONG>("1");
// Used only as the table's text: the constructor is not given a priority.
inline constexpr SettingDefault<LONG> DEFAULT_VIDEO_DELIVERY_PRIORITY = DefaultOf<LONG>("0");

// Copy stays on: with it off every sample is dropped and the graph never reaches its end.
inline constexpr SettingValue kVideoBufferStressCopy[] = {{1}};
// THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL.
inline constexpr SettingValue kVideoBufferStressPriority[] = {{0}, {1}};

using VideoBufferControl = ControlInterface<IBufferFilter, IID_IBufferFilter>;

// Every row goes through IBufferFilter. The priority row has NotReadable because that interface
// has no priority getter, and the null setter makes the free row read-only. With a count of 2 and
// one entry queued, free reads 1.
inline constexpr FilterSetting kVideoBufferFilterSettings[] = {
    {"buffers", SettingType::Integer, "IBufferFilter::SetBufferCount", "buffers", DEFAULT_VIDEO_BUFFER_COUNT.text,
     "fewest output buffers, at least as many as upstream has, each holding a whole 320x240 frame; "
     "set only while the output is unconnected",
     VideoBufferControl::Get<&IBufferFilter::GetBufferCount>, VideoBufferControl::Set<&IBufferFilter::SetBufferCount>,
     {"`SetBufferCount(LONG)` / `GetBufferCount(LONG*)`", "buffers; only while the output is unconnected"}},
    {"copy", SettingType::Switch, "IBufferFilter::SetCopyBuffer", "", DEFAULT_VIDEO_COPY_BUFFER.text,
     "0 drops every sample, media or not; any other value lets the stream through",
     VideoBufferControl::Get<&IBufferFilter::GetCopyBuffer>, VideoBufferControl::Set<&IBufferFilter::SetCopyBuffer>,
     {"`SetCopyBuffer(LONG)` / `GetCopyBuffer(LONG*)`", "switch: 0 drops every sample"},
     kVideoBufferStressCopy},
    {"priority", SettingType::Priority, "IBufferFilter::SetDeliveryPriority", "Win32 thread priority",
     DEFAULT_VIDEO_DELIVERY_PRIORITY.text,
     "priority of the delivery worker, -15 to 15; only while paused or running, and not kept for the next "
     "run",
     NotReadable, VideoBufferControl::Set<&IBufferFilter::SetDeliveryPriority>,
     {"`SetDeliveryPriority(LONG)`", "Win32 thread priority, while paused or running"},
     kVideoBufferStressPriority},
    {"free", SettingType::Integer, "IBufferFilter::GetFreeBufferCount", "buffers", "0",
     "read-only: the buffer count minus the entries waiting in the delivery queue; 0 while stopped",
     VideoBufferControl::Get<&IBufferFilter::GetFreeBufferCount>, nullptr,
     {"`GetFreeBufferCount(LONG*)`", "buffers not waiting in the queue; 0 while stopped", ""}},
};

// GetPages fills its list from this array, so an entry added here is also offered to hosts.
inline constexpr FilterPage kVideoBufferFilterPages[] = {
    {L"Mivo VideoBufferFilter Properties", &CLSID_MivoVideoBufferFilterProperties},
    {L"Mivo VideoBufferFilter Properties1", &CLSID_MivoVideoBufferFilterProperties1},
};

// Not everything the filter answers: ISpecifyPropertyPages and IAMDroppedFrames are handled in
// NonDelegatingQueryInterface without an entry here.
inline constexpr FilterControl kVideoBufferFilterControls[] = {
    {&IID_IBufferFilter, "IBufferFilter"},
};

// The display name also names the filter object in its constructor. The parts combine to 1 + 4 +
// 16 = 21; the constructor adds the pacer part to the statistics separately, so a change to that
// part has to be made in both places. YUY2 is one of the three subtypes CheckInputType accepts.
inline constexpr FilterDescription kVideoBufferFilterRecord =
    DescribeFilter("VideoBufferFilter", "video-buffer", L"Mivo VideoBufferFilter", &CLSID_MivoVideoBufferFilter,
                   kVideoBufferFilterSettings, kVideoBufferFilterPages, kVideoBufferFilterControls, TestMedium::AviYuy2,
                   Delivery::FromWorker, MIVO_PART_STREAM | MIVO_PART_BUFFERING | MIVO_PART_PACER);

}  // namespace mivo
