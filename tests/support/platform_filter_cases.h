// Each of our filters, from its profile, in the platform's graph of File Source, parser, Sample
// Grabber and Null Renderer (tests/support/platform_graph.h): its medium, its settings, and the
// samples it must deliver for the short medium, computed from the file's bytes with the routines
// the filter itself is defined by (the channel layer, the picture routines, the frame pacer).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <mivo/mivo_clsids.h>

#include <filter_profiles.h>

#include "channel_resampler.h"
#include "expected_pictures.h"
#include "paced_avi_frames.h"
#include "platform_case_rows.h"
#include "platform_graph.h"

namespace mivo_test {

constexpr REFERENCE_TIME kWaveBlock = 400000;  // the WAVE Parser's 40 ms blocks
constexpr size_t kWaveBlockBytes = kShortWaveRate / 25 * kShortWaveChannels * 2;

struct ExpectedSample {
  REFERENCE_TIME start;
  std::vector<uint8_t> payload;
};

struct FilterCase {
  const char* name;
  const CLSID* clsid;
  Medium medium;
  Output output;
  const mivo::FilterDescription* record;
  const CaseSetting* settings;
  int settingCount;
};

namespace platform_cases {

inline FilterCase CaseFromRecord(const mivo::FilterDescription* record) {
  FilterCase c = {record->shortName,
                  record->clsid,
                  record->medium == mivo::TestMedium::Wave ? Medium::Wave : Medium::Avi,
                  Output::Bytes,
                  record,
                  nullptr,
                  0};
  for (const OwnOutput& own : OwnOutputRows()) {
    if (*own.clsid != *record->clsid) continue;
    c.output = own.output;
    c.settings = own.settings;
    c.settingCount = own.settingCount;
  }
  return c;
}

inline std::vector<FilterCase> CasesFromProfiles() {
  std::vector<FilterCase> cases;
  for (const mivo::FilterDescription* record : kFilterProfiles) cases.push_back(CaseFromRecord(record));
  return cases;
}

}  // namespace platform_cases

// Every filter, from its profile, in the class table's order.
inline const std::vector<FilterCase> kFilterCases = platform_cases::CasesFromProfiles();

// The case of the filter whose output is output (the first, if more than one filter's is).
inline const FilterCase* CaseWithOutput(Output output) {
  for (const FilterCase& c : kFilterCases) {
    if (c.output == output) return &c;
  }
  return nullptr;
}

// Where a test of this filter keeps its short medium: prefix, the filter's name, the medium's extension.
inline std::wstring ShortMediumPath(const wchar_t* prefix, const FilterCase& c) {
  return TempFilePath(
      (prefix + std::wstring(c.name, c.name + strlen(c.name)) + (c.medium == Medium::Wave ? L".wav" : L".avi"))
          .c_str());
}

// Our filter, created and set up for these graphs (before it is connected); null on failure.
inline ComPtr<IBaseFilter> CreateConfigured(const FilterCase& c) {
  ComPtr<IBaseFilter> filter;
  if (FAILED(CreateBesideExe(*c.clsid, IID_IBaseFilter, filter.ReleaseAndGetVoidAddress()))) return nullptr;
  for (int i = 0; i < c.settingCount; ++i) {
    const mivo::FilterSetting* row = nullptr;
    for (int k = 0; k < c.record->settingCount; ++k) {
      if (strcmp(c.record->settings[k].name, c.settings[i].name) == 0) row = &c.record->settings[k];
    }
    if (!row || !row->set) {
      ADD_FAILURE() << c.name << " has no writable setting " << c.settings[i].name;
      return nullptr;
    }
    const HRESULT hr = row->set(filter.Get(), c.settings[i].value);
    if (hr == E_NOINTERFACE) return nullptr;
    EXPECT_EQ(hr, S_OK);
  }
  return filter;
}

// The audio resampler's default output, 32 kHz mono, of blocks first.. of the short WAVE file, fed
// block by block to a fresh channel layer as the filter does after a discontinuity.
inline std::vector<std::vector<uint8_t>> ResampledBlocks(size_t first) {
  const std::vector<uint8_t> pcm = ShortMediumPayload(Medium::Wave)[0];
  ChannelResampler* r = channel_resampler_init(1, kShortWaveChannels, 32000, kShortWaveRate);
  std::vector<std::vector<uint8_t>> blocks;
  for (size_t at = first * kWaveBlockBytes; at < pcm.size(); at += kWaveBlockBytes) {
    const size_t bytes = std::min(kWaveBlockBytes, pcm.size() - at);
    const int frames = static_cast<int>(bytes / (kShortWaveChannels * 2));
    std::vector<int16_t> in(bytes / 2), out(static_cast<size_t>(frames * r->ratio) + 16);
    memcpy(in.data(), pcm.data() + at, bytes);
    const int produced = channel_resampler_run(r, out.data(), in.data(), frames);
    const auto* p = reinterpret_cast<const uint8_t*>(out.data());
    blocks.emplace_back(p, p + static_cast<size_t>(produced) * 2);
  }
  channel_resampler_close(r);
  return blocks;
}

// What the filter delivers for the medium's samples from index first on, the first of them
// stamped origin by the parser (a run from zero: 0 and 0; after a seek: the new segment's).
inline std::vector<ExpectedSample> ExpectedRun(const FilterCase& c, size_t first, REFERENCE_TIME origin) {
  std::vector<ExpectedSample> expected;
  const std::vector<std::vector<uint8_t>> payload = ShortMediumPayload(c.medium);
  if (c.medium == Medium::Wave) {
    const std::vector<uint8_t>& pcm = payload[0];
    const std::vector<std::vector<uint8_t>> resampled = ResampledBlocks(first);
    for (size_t k = first; k * kWaveBlockBytes < pcm.size(); ++k) {
      const REFERENCE_TIME start = origin + static_cast<REFERENCE_TIME>(k - first) * kWaveBlock;
      const auto* block = pcm.data() + k * kWaveBlockBytes;
      const size_t bytes = std::min(kWaveBlockBytes, pcm.size() - k * kWaveBlockBytes);
      if (c.output == Output::Resampled)
        expected.push_back({start, resampled[k - first]});
      else
        expected.push_back(
            {start + (c.output == Output::TimesShifted ? kOffset : 0), std::vector<uint8_t>(block, block + bytes)});
    }
    return expected;
  }
  const int frames = static_cast<int>(payload.size() - first);
  for (int kept : FramesKeptByPacer(frames, 15.0)) {
    const std::vector<uint8_t>& frame = payload[first + static_cast<size_t>(kept)];
    expected.push_back(
        {origin + SplitterFrameStart(static_cast<int>(first) + kept) - SplitterFrameStart(static_cast<int>(first)),
         c.output == Output::Paced ? frame
                                   : ExpectedOutput(MEDIASUBTYPE_YUY2, kShortAviWidth, kShortAviHeight, frame)});
  }
  return expected;
}

inline std::vector<uint8_t> Joined(const std::vector<GrabbedSample>& samples) {
  std::vector<uint8_t> all;
  for (const GrabbedSample& s : samples) all.insert(all.end(), s.payload.begin(), s.payload.end());
  return all;
}

// The delivered samples equal the expected ones, time for time and byte for byte; audio stays
// continuous, each block beginning where the one before it stopped.
inline void ExpectSamples(Medium medium, const std::vector<GrabbedSample>& got,
                          const std::vector<ExpectedSample>& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].timeResult, S_OK);
    EXPECT_EQ(got[i].start, expected[i].start);
    EXPECT_GT(got[i].stop, got[i].start);
    if (medium == Medium::Wave && i > 0) {
      EXPECT_EQ(got[i].start, got[i - 1].stop);
    }
    EXPECT_EQ(got[i].payload.size(), expected[i].payload.size());
    EXPECT_TRUE(got[i].payload == expected[i].payload);
  }
}

}  // namespace mivo_test
