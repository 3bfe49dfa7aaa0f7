#include "snapshot_cell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace mivo_test {
namespace {

// Every step adds one to every field, so a snapshot that mixes two steps has unequal fields.
struct Counters {
  int64_t first;
  int64_t middle[37];
  int32_t last;
  int32_t pad;
};

void Step(Counters& c) {
  ++c.first;
  for (auto& m : c.middle) ++m;
  ++c.last;
}

TEST(SnapshotCell, StartsAtZeroAndReadsWhatWasWritten) {
  mivo::SnapshotCell<Counters> cell;
  EXPECT_EQ(cell.Read().first, 0);
  cell.Update(Step);
  cell.Update([](Counters& c) { c.middle[5] = 42; });
  const Counters c = cell.Read();
  EXPECT_EQ(c.first, 1);
  EXPECT_EQ(c.middle[5], 42);
  EXPECT_EQ(c.middle[36], 1);
  EXPECT_EQ(c.last, 1);
}

// Two writers (as a streaming thread and a delivery worker) and two readers (a page, a tool):
// no snapshot tears, none goes backwards, and no step is lost.
TEST(SnapshotCell, ConcurrentSnapshotsNeverTear) {
  constexpr int kStepsPerWriter = 200000;
  mivo::SnapshotCell<Counters> cell;
  std::atomic<int> writersDone{0};
  std::atomic<int64_t> torn{0}, backwards{0}, reads{0};

  auto reader = [&] {
    int64_t previous = 0;
    while (writersDone.load() < 2) {
      const Counters c = cell.Read();
      bool equal = c.last == c.first;
      for (auto m : c.middle) equal = equal && m == c.first;
      if (!equal) ++torn;
      if (c.first < previous) ++backwards;
      previous = c.first;
      ++reads;
    }
  };
  auto writer = [&] {
    for (int i = 0; i < kStepsPerWriter; ++i) cell.Update(Step);
    ++writersDone;
  };
  std::vector<std::thread> threads;
  threads.emplace_back(reader);
  threads.emplace_back(reader);
  threads.emplace_back(writer);
  threads.emplace_back(writer);
  for (auto& t : threads) t.join();

  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(backwards.load(), 0);
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(cell.Read().first, 2 * kStepsPerWriter);
  EXPECT_EQ(cell.Read().middle[20], 2 * kStepsPerWriter);
}

}  // namespace
}  // namespace mivo_test
