#include "sequence_filters.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <mivo/mivo_clsids.h>

#include <filter_profiles.h>

#include "media_types.h"
#include "sequence_own.h"

namespace mivo_test {

std::vector<CMediaType> AudioTypes() {
  return {PcmType(44100, 2), PcmType(48000, 1), PcmType(22050, 2), PcmType(8000, 1)};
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

namespace {

// A setting of a filter whose own changes are not written below: a row of its record, set to its
// default or read, as a page that only shows the record's settings would.
void ChangeFromRecord(IBaseFilter* filter, SequenceRng& rng, const SettingCallResult& done);

std::vector<CMediaType> RecordVideoTypes() { return {VideoType(MEDIASUBTYPE_YUY2, 64, 48, kFrameAt2997)}; }

// The tags of filters without their own row start past every own row's.
constexpr uint32_t kFirstRecordTag = 0x100;

SequenceFilter SequenceFromRecord(const mivo::FilterDescription& record, uint32_t index) {
  for (const OwnSequence& own : OwnSequenceRows()) {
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
