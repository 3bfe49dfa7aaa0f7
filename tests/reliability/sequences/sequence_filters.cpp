#include "sequence_filters.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <mivo/iaudioresample.h>
#include <mivo/ibufferfilter.h>
#include <mivo/itimeoffsetfilter.h>
#include <mivo/ivideoframeeater.h>
#include <mivo/mivo_clsids.h>

#include <filter_profiles.h>

#include "media_types.h"

namespace mivo_test {

namespace {

constexpr REFERENCE_TIME kAudioBlock = 400000;   // 40 ms, as the platform's WAVE Parser sends
constexpr REFERENCE_TIME kFrameAt2997 = 333667;  // one output period of the frame eater's default
constexpr REFERENCE_TIME kFrameAt15 = 666666;    // the video buffer filter's output rate

template <typename Interface>
ComPtr<Interface> Control(IBaseFilter* filter, REFIID iid) {
  ComPtr<Interface> control;
  filter->QueryInterface(iid, control.ReleaseAndGetVoidAddress());
  return control;
}

std::vector<CMediaType> AudioTypes() {
  return {PcmType(44100, 2), PcmType(48000, 1), PcmType(22050, 2), PcmType(8000, 1)};
}

std::vector<CMediaType> FrameEaterTypes() {
  return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt2997), VideoType(MEDIASUBTYPE_YV12, 176, 144, kFrameAt2997),
          VideoType(MEDIASUBTYPE_UYVY, 320, 240, 400000)};
}

std::vector<CMediaType> VideoBufferTypes() {
  return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt15), VideoType(MEDIASUBTYPE_YV12, 176, 144, kFrameAt15),
          VideoType(MEDIASUBTYPE_UYVY, 320, 240, 333667)};
}

void ChangeTimeOffset(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<ITimeOffsetFilter> c = Control<ITimeOffsetFilter>(filter, IID_ITimeOffsetFilter);
  if (!c) return done(E_NOINTERFACE);
  static const REFERENCE_TIME kOffsets[] = {0, 400000, -400000, -30000000, 10000000000LL};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    if (rng.Chance(60)) {
      done(c->SetTimeOffset(rng.Pick(kOffsets)));
    } else {
      REFERENCE_TIME offset = 0;
      done(c->GetTimeOffset(&offset));
    }
  }
}

// The calls the buffer filter and the video buffer filter share through IBufferFilter.
void ChangeBuffers(IBufferFilter* c, SequenceRng& rng, bool copyBeyondOne, const SettingCallResult& done) {
  static const LONG kPriorities[] = {THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL, THREAD_PRIORITY_ABOVE_NORMAL,
                                     THREAD_PRIORITY_HIGHEST};
  LONG value = 0;
  switch (rng.Below(7)) {
    case 0:
      return done(c->SetBufferCount(rng.Between(1, 6)));
    case 1:
      return done(c->SetCopyBuffer(copyBeyondOne ? rng.Between(0, 2) : rng.Between(0, 1)));
    case 2:
      return done(c->SetDeliveryPriority(rng.Pick(kPriorities)));
    case 3:
      return done(c->GetFreeBufferCount(&value));
    case 4:
      return done(c->GetBufferCount(&value));
    case 5:
      return done(c->GetCopyBuffer(&value));
    default:
      done(c->SetCopyBuffer(1));  // most of a page's writes put back what it read
  }
}

void ChangeBufferFilter(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IBufferFilter> c = Control<IBufferFilter>(filter, IID_IBufferFilter);
  ComPtr<IBufferFilter2> c2 = Control<IBufferFilter2>(filter, IID_IBufferFilter2);
  if (!c || !c2) return done(E_NOINTERFACE);
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    if (rng.Chance(25)) {
      LONG skip = 0;
      done(rng.Chance(50) ? c2->SetSkipFirstFrames(rng.Between(0, 3)) : c2->GetSkipFirstFrames(&skip));
    } else {
      ChangeBuffers(c.Get(), rng, true, done);
    }
  }
}

void ChangeVideoBuffer(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IBufferFilter> c = Control<IBufferFilter>(filter, IID_IBufferFilter);
  if (!c) return done(E_NOINTERFACE);
  for (int calls = rng.Between(1, 3); calls > 0; --calls) ChangeBuffers(c.Get(), rng, false, done);
}

void ChangeAudioResample(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IAudioResample> c = Control<IAudioResample>(filter, IID_IAudioResample);
  if (!c) return done(E_NOINTERFACE);
  static const int kRates[] = {8000, 16000, 22050, 32000, 44100, 48000};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    int rate = 0, channels = 0, bits = 0;
    BOOL on = FALSE;
    switch (rng.Below(8)) {
      case 0:
        done(c->SetOutputFormat(rng.Pick(kRates), rng.Between(1, 2), 16));
        break;
      case 1:
        done(c->SetCompensate(rng.Between(0, 1)));
        break;
      case 2:
        done(c->SetResample(rng.Between(0, 1)));
        break;
      case 3:
        done(c->SetInputFormat(rng.Pick(kRates), rng.Between(1, 2), 16));
        break;
      case 4:
        done(c->GetInputFormat(&rate, &channels, &bits));
        break;
      case 5:
        done(c->GetOutputFormat(&rate, &channels, &bits));
        break;
      case 6:
        done(c->GetCompensate(&on));
        break;
      default:
        done(c->GetResample(&on));
    }
  }
}

void ChangeFrameEater(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  ComPtr<IVideoFrameEater> c = Control<IVideoFrameEater>(filter, IID_IVideoFrameEater);
  if (!c) return done(E_NOINTERFACE);
  static const double kRates[] = {29.97, 15.0, 25.0, 59.94, 0.0, -1.0, 1e9};
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    double rate = 0;
    BOOL on = FALSE;
    switch (rng.Below(4)) {
      case 0:
        done(c->SetFrameRate(rng.Pick(kRates)));
        break;
      case 1:
        done(c->SetCompensate(rng.Between(0, 2)));
        break;
      case 2:
        done(c->GetFrameRate(&rate));
        break;
      default:
        done(c->GetCompensate(&on));
    }
  }
}

// A setting of a filter whose own changes are not written below: a row of its record, set to its
// default or read, as a page that only shows the record's settings would.
void ChangeFromRecord(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done);

// Each filter's own sequences, keyed by its record's class: the tag that keeps its seeds (and so
// the figures recorded from them) as they are, its source's sample time and types, and its own
// setting changes, in the order they draw from rng. A filter without a row here still runs, from
// its record alone (SequenceFromRecord).
struct OwnSequence {
  const CLSID* clsid;
  uint32_t tag;
  REFERENCE_TIME frameTime;
  std::vector<CMediaType> (*inputTypes)();
  void (*changeSettings)(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done);
};

const OwnSequence kOwnSequences[] = {
    {mivo::kTimeOffsetRecord.clsid, 1, kAudioBlock, &AudioTypes, &ChangeTimeOffset},
    {mivo::kBufferFilterRecord.clsid, 2, kAudioBlock, &AudioTypes, &ChangeBufferFilter},
    {mivo::kAudioResampleRecord.clsid, 3, kAudioBlock, &AudioTypes, &ChangeAudioResample},
    {mivo::kFrameEaterRecord.clsid, 4, kFrameAt2997, &FrameEaterTypes, &ChangeFrameEater},
    {mivo::kVideoBufferFilterRecord.clsid, 5, kFrameAt15, &VideoBufferTypes, &ChangeVideoBuffer},
};

std::vector<CMediaType> RecordVideoTypes() { return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt2997)}; }

// The tags of filters without their own row start past every own row's.
constexpr uint32_t kFirstRecordTag = 0x100;

SequenceFilter SequenceFromRecord(const mivo::FilterDescription& record, uint32_t index) {
  for (const OwnSequence& own : kOwnSequences) {
    if (*own.clsid == *record.clsid)
      return {record.suiteName, record.clsid, own.tag, own.frameTime, own.inputTypes, own.changeSettings};
  }
  const bool wave = record.medium == mivo::TestMedium::Wave;
  return {record.suiteName,
          record.clsid,
          kFirstRecordTag + index,
          wave ? kAudioBlock : kFrameAt2997,
          wave ? &AudioTypes : &RecordVideoTypes,
          &ChangeFromRecord};
}

// In the order of the tags, so the filters run in the order their figures are recorded in.
const std::vector<SequenceFilter> kFilters = [] {
  std::vector<SequenceFilter> filters;
  for (uint32_t i = 0; i < std::size(kFilterProfiles); ++i)
    filters.push_back(SequenceFromRecord(*kFilterProfiles[i], i));
  std::stable_sort(filters.begin(), filters.end(),
                   [](const SequenceFilter& a, const SequenceFilter& b) { return a.tag < b.tag; });
  return filters;
}();

const mivo::FilterDescription* RecordOf(const CLSID& clsid) {
  for (const mivo::FilterDescription* record : kFilterProfiles) {
    if (*record->clsid == clsid) return record;
  }
  return nullptr;
}

mivo::SettingValue DefaultValue(const mivo::FilterSetting& s) {
  mivo::SettingValue value;
  if (s.type == mivo::SettingType::Double)
    value.real = strtod(s.defaultValue, nullptr);
  else
    value.integer = strtoll(s.defaultValue, nullptr, 10);
  return value;
}

void ChangeFromRecord(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done) {
  CLSID clsid{};
  const HRESULT hr = filter->GetClassID(&clsid);
  if (FAILED(hr)) return done(hr);
  const mivo::FilterDescription* record = RecordOf(clsid);
  if (!record || record->settingCount == 0) return;
  for (int calls = rng.Between(1, 3); calls > 0; --calls) {
    const mivo::FilterSetting& s = record->settings[rng.Below(record->settingCount)];
    mivo::SettingValue value;
    done(s.set && rng.Chance(50) ? s.set(filter, DefaultValue(s)) : s.get(filter, &value));
  }
}

}  // namespace

const std::vector<SequenceFilter>& SequenceFilters() { return kFilters; }

const SequenceFilter* FindSequenceFilter(const std::string& name) {
  for (const SequenceFilter& f : kFilters) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

std::string SequenceFilterNames() {
  std::string names;
  for (const SequenceFilter& f : kFilters) names += (names.empty() ? "" : " ") + std::string(f.name);
  return names;
}

void RestoreDefaults(const SequenceFilter& filter, IBaseFilter* instance) {
  const mivo::FilterDescription* record = RecordOf(*filter.clsid);
  if (!record) return;
  for (int i = 0; i < record->settingCount; ++i) {
    const mivo::FilterSetting& s = record->settings[i];
    if (s.set) s.set(instance, DefaultValue(s));
  }
}

long SampleBytes(const CMediaType& type) {
  if (type.formattype == FORMAT_WaveFormatEx) {
    const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.pbFormat);
    return static_cast<long>(wfx->nSamplesPerSec / 25) * wfx->nBlockAlign;
  }
  return static_cast<long>(reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader.biSizeImage);
}

}  // namespace mivo_test
