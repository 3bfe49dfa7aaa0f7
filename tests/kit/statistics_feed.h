// How one filter is fed in the statistics reader tests (statistics_reader_test.cpp): every sample
// of the same size and duration. A filter is fed its medium's stream with its defaults unless its
// test folder has its own row (tests/<filter>/statistics_feed.cpp, which defines
// OwnFeedRows_<filter>()): its own feed, its own settings, or both.
#pragma once
#include <optional>
#include <vector>

#include "media_types.h"
#include "streams.h"

namespace mivo_test {

// A video feed's frames, 32 x 24 YUY2.
constexpr int kFeedFrameWidth = 32, kFeedFrameHeight = 24;
constexpr size_t kFeedYuy2Bytes = kFeedFrameWidth * kFeedFrameHeight * 2;
constexpr int kFeedMaxCopies = 30;  // the frame pacer's cap

struct Feed {
  CMediaType type;
  size_t bytes;           // per input sample
  LONGLONG outBytes;      // per delivered sample
  REFERENCE_TIME period;  // every sample lasts this long and starts on a multiple of it
  LONGLONG inFlight;      // samples counted in but not yet out or not delivered, at most
};

struct OwnFeed {
  const CLSID* clsid;
  std::optional<Feed> feed;                              // none: its medium's
  void (*configure)(const ComPtr<IBaseFilter>& filter);  // null: its defaults
};

// Every filter's own row, in module/filters.cmake's order (written by cmake/filter_rows.cmake).
const std::vector<OwnFeed>& OwnFeedRows();

}  // namespace mivo_test
