// The buffer filter's settings, through IBufferFilter and IBufferFilter2.
#pragma once
#include <mivo/filter_settings.h>
#include <mivo/ibufferfilter.h>

namespace mivo {

// One control interface of the filter, released at the end of the scope.
template <typename Interface>
struct BufferControl {
  // A successful QueryInterface adds a reference, which this object then owns. Callers test hr
  // before they touch p, because a filter without the interface leaves them nothing to call.
  BufferControl(IUnknown* filter, REFIID iid) { hr = filter->QueryInterface(iid, reinterpret_cast<void**>(&p)); }
  // After a failed query p is null and there is no reference to give back.
  ~BufferControl() {
    if (p) p->Release();
  }
  // A copy would hold the same pointer without a reference of its own, and both destructors would
  // then release it.
  BufferControl(const BufferControl&) = delete;
  BufferControl& operator=(const BufferControl&) = delete;
  Interface* p = nullptr;
  HRESULT hr;
};

// Defines a getter that asks the filter for the interface on each call. If the query fails, its
// code is returned and value stays untouched. Otherwise n is stored whatever the method returns,
// so a method that fails without writing leaves 0 there, and the caller must look at the result.
#define MIVO_BUFFER_GETTER(name, Interface, method)            \
  inline HRESULT name(IUnknown* filter, SettingValue* value) { \
    BufferControl<Interface> control(filter, IID_##Interface); \
    if (FAILED(control.hr)) return control.hr;                 \
    LONG n = 0;                                                \
    HRESULT hr = control.p->method(&n);                        \
    value->integer = n;                                        \
    return hr;                                                 \
  }
// The setter counterpart: the integer is converted to LONG and passed on without a range check
// here, and the method's own result goes back to the caller.
#define MIVO_BUFFER_SETTER(name, Interface, method)                  \
  inline HRESULT name(IUnknown* filter, const SettingValue& value) { \
    BufferControl<Interface> control(filter, IID_##Interface);       \
    if (FAILED(control.hr)) return control.hr;                       \
    return control.p->method(static_cast<LONG>(value.integer));      \
  }

// The functions must be defined before the table below, which takes their addresses. Skip needs
// IBufferFilter2, so on a filter with only IBufferFilter it fails alone while the others still
// work.
MIVO_BUFFER_GETTER(GetBufferCountSetting, IBufferFilter, GetBufferCount)
MIVO_BUFFER_SETTER(SetBufferCountSetting, IBufferFilter, SetBufferCount)
MIVO_BUFFER_GETTER(GetCopyBufferSetting, IBufferFilter, GetCopyBuffer)
MIVO_BUFFER_SETTER(SetCopyBufferSetting, IBufferFilter, SetCopyBuffer)
MIVO_BUFFER_GETTER(GetSkipFirstFramesSetting, IBufferFilter2, GetSkipFirstFrames)
MIVO_BUFFER_SETTER(SetSkipFirstFramesSetting, IBufferFilter2, SetSkipFirstFrames)
MIVO_BUFFER_SETTER(SetDeliveryPrioritySetting, IBufferFilter, SetDeliveryPriority)
MIVO_BUFFER_GETTER(GetFreeBufferCountSetting, IBufferFilter, GetFreeBufferCount)
#undef MIVO_BUFFER_GETTER
#undef MIVO_BUFFER_SETTER

// The worker's priority is not stored, so there is nothing to read back.
inline HRESULT GetDeliveryPrioritySetting(IUnknown*, SettingValue*) { return E_NOTIMPL; }

// Each row gives the key, the value type, the interface method, the unit, the default as text, the
// description, the getter and the setter. A null setter, as for "free", marks a value that can
// only be read.
inline const FilterSetting kBufferFilterSettings[] = {
    {"buffers", SettingType::Integer, "IBufferFilter::SetBufferCount", "buffers", "2",
     "fewest output buffers, at least as many as upstream has; set only while the output is unconnected",
     GetBufferCountSetting, SetBufferCountSetting},
    {"copy", SettingType::Switch, "IBufferFilter::SetCopyBuffer", "", "1",
     "payload copied only at exactly 1; any other value delivers samples with times and flags but no data",
     GetCopyBufferSetting, SetCopyBufferSetting},
    {"skip", SettingType::Integer, "IBufferFilter2::SetSkipFirstFrames", "samples", "0",
     "media samples dropped at the start of every run; a change applies from the next start", GetSkipFirstFramesSetting,
     SetSkipFirstFramesSetting},
    {"priority", SettingType::Priority, "IBufferFilter::SetDeliveryPriority", "Win32 thread priority", "0",
     "priority of the delivery worker, -15 to 15; only while paused or running, and not kept for the next "
     "run",
     GetDeliveryPrioritySetting, SetDeliveryPrioritySetting},
    {"free", SettingType::Integer, "IBufferFilter::GetFreeBufferCount", "buffers", "0",
     "the buffer count minus the entries waiting in the delivery queue; 0 while stopped", GetFreeBufferCountSetting,
     nullptr},
};

// The last number is the row count of the table and must change with it: 5 for buffers, copy,
// skip, priority and free.
inline const FilterDescription kBufferFilterDescription = {"BufferFilter", L"Mivo BufferFilter",
                                                           &CLSID_MivoBufferFilter, kBufferFilterSettings, 5};

}  // namespace mivo
