// Pairing a timed frame's timestamps into inclusive and exclusive GPU times.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "probes/gpu_zone_collect.h"

namespace tamrisk {
namespace {

// Feeds hand-written begin and end marks to the GPU zone collector and checks the calls, inclusive
// and exclusive nanoseconds it adds to the totals. Collect splits the marks into the parallel
// event and time arrays the collector takes and returns fresh totals. Most cases are small tables;
// Nested builds chains deep enough to overflow the collector's stack. The whole frame is itself a
// zone with a special id, so it takes a stack place and has to be closed like the others to count.
constexpr int32_t W = kWholeFrameZone;

struct Mark {
  int32_t zone;
  bool begin;
  uint64_t ns;
};

struct Expected {
  int32_t zone;
  uint64_t calls, inclusive, exclusive;
};

struct Case {
  const char* name;
  std::vector<Mark> marks;
  uint64_t wholeFrames, wholeNs;
  std::vector<Expected> zones;
};

std::unique_ptr<GpuZoneTotals> Collect(const std::vector<Mark>& marks) {
  auto totals = std::make_unique<GpuZoneTotals>();
  std::vector<GpuZoneEvent> events;
  std::vector<uint64_t> times;
  for (const Mark& m : marks) {
    events.push_back({m.zone, static_cast<uint8_t>(m.begin)});
    times.push_back(m.ns);
  }
  CollectGpuZoneEvents(events.data(), times.data(), events.size(), *totals);
  return totals;
}

// A chain of n nested zones 0..n-1 inside the whole frame, each 10 ns inside its parent.
std::vector<Mark> Nested(int n) {
  std::vector<Mark> marks{{W, true, 0}};
  // Zone i runs from 10 x (i + 1) to 10000 - 10 x (i + 1), so its inclusive time is 10000 - 20 x
  // (i + 1), which is 9980 for zone 0. The ends go innermost first, so each one closes the latest
  // open begin.
  for (int i = 0; i < n; ++i) marks.push_back({i, true, 10u * (i + 1)});
  for (int i = n - 1; i >= 0; --i) marks.push_back({i, false, 10000u - 10u * (i + 1)});
  marks.push_back({W, false, 10000});
  return marks;
}

TEST(GpuZoneCollect, PairsBeginsAndEndsIntoInclusiveAndExclusiveTimes) {
  // In the first case zone 1 lasts 1000 - 200 = 800 and its child 400, which leaves 400 exclusive.
  // After an unmatched end the stack is empty, so the later ends of zone 1 and of the frame find
  // no begin either. A zone dropped by an outer end takes nothing from its parent, which keeps all
  // 40 as its own.
  const std::vector<Case> cases = {
      {"A contains B", {{W, 1, 100}, {1, 1, 200}, {2, 1, 300}, {2, 0, 700}, {1, 0, 1000}, {W, 0, 1100}},
       1, 1000, {{1, 1, 800, 400}, {2, 1, 400, 400}}},
      {"siblings add their times to the parent",
       {{W, 1, 0}, {1, 1, 0}, {2, 1, 10}, {2, 0, 40}, {3, 1, 50}, {3, 0, 60}, {1, 0, 100}, {W, 0, 100}},
       1, 100, {{1, 1, 100, 60}, {2, 1, 30, 30}, {3, 1, 10, 10}}},
      {"an end that matches nothing empties the stack and counts nothing",
       {{W, 1, 0}, {1, 1, 10}, {9, 0, 20}, {1, 0, 30}, {W, 0, 40}}, 0, 0, {{1, 0, 0, 0}}},
      {"an end closes the zones above its begin, dropping them",
       {{W, 1, 0}, {1, 1, 10}, {2, 1, 20}, {1, 0, 50}, {W, 0, 60}}, 1, 60, {{1, 1, 40, 40}, {2, 0, 0, 0}}},
      {"a timestamp before its begin gives 0", {{W, 1, 0}, {1, 1, 50}, {1, 0, 40}, {W, 0, 60}}, 1, 60,
       {{1, 1, 0, 0}}},
      {"ids above 8191 are left out, their time still goes to the parent",
       {{W, 1, 0}, {1, 1, 0}, {8192, 1, 10}, {8192, 0, 30}, {1, 0, 50}, {W, 0, 50}}, 1, 50, {{1, 1, 50, 30}}},
      {"the last id counts", {{W, 1, 0}, {8191, 1, 0}, {8191, 0, 5}, {W, 0, 5}}, 1, 5, {{8191, 1, 5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto totals = Collect(c.marks);
    // A frame is counted as collected even when its whole-frame zone could not be paired.
    EXPECT_EQ(totals->framesCollected.load(), 1u);
    EXPECT_EQ(totals->wholeFrames.load(), c.wholeFrames);
    EXPECT_EQ(totals->wholeFrameNs.load(), c.wholeNs);
    for (const Expected& e : c.zones) {
      SCOPED_TRACE(e.zone);
      EXPECT_EQ(totals->calls[e.zone].load(), e.calls);
      EXPECT_EQ(totals->inclusiveNs[e.zone].load(), e.inclusive);
      EXPECT_EQ(totals->exclusiveNs[e.zone].load(), e.exclusive);
    }
  }
}

TEST(GpuZoneCollect, ZonesDeeperThanTheStackLeaveTheOuterZonesAndTheWholeFrame) {
  // The whole frame takes one place: of 70 zones, 63 fit. The profiler's own
  // depth of 64 alone, with the frame, already overflows by one.
  for (int n : {63, 64, 70}) {
    SCOPED_TRACE(n);
    const auto totals = Collect(Nested(n));
    EXPECT_EQ(totals->wholeFrames.load(), 1u);
    EXPECT_EQ(totals->wholeFrameNs.load(), 10000u);
    for (int i = 0; i < 63; ++i) EXPECT_EQ(totals->calls[i].load(), 1u) << i;
    // Begins that found no place must not let their ends close or empty the outer zones, or the
    // counts above would be lost too.
    for (int i = 63; i < n; ++i) EXPECT_EQ(totals->calls[i].load(), 0u) << i;
    EXPECT_EQ(totals->inclusiveNs[0].load(), 10000u - 20u);
    // The deepest counted zone has no counted child: all its time is its own.
    EXPECT_EQ(totals->exclusiveNs[62].load(), totals->inclusiveNs[62].load());
  }
}

TEST(GpuZoneCollect, AFullSetOfEventsIsWalkedWhole) {
  // 1022 zone boundaries between the frame's: 511 sibling pairs.
  std::vector<Mark> marks{{W, true, 0}};
  // The frame's two marks and 2 x 511 zone marks make 1024, exactly one full set. Each pair lasts
  // 4 ns and the last one ends at 5104, inside the frame's 6000.
  for (uint64_t i = 0; i < 511; ++i) {
    marks.push_back({5, true, 10 * i});
    marks.push_back({5, false, 10 * i + 4});
  }
  marks.push_back({W, false, 6000});
  ASSERT_EQ(marks.size(), kGpuQueriesPerSet);
  const auto totals = Collect(marks);
  EXPECT_EQ(totals->calls[5].load(), 511u);
  EXPECT_EQ(totals->inclusiveNs[5].load(), 511u * 4);
  EXPECT_EQ(totals->wholeFrameNs.load(), 6000u);
}

TEST(GpuZoneCollect, FramesAddUp) {
  const std::vector<Mark> frame = {{W, 1, 0}, {3, 1, 10}, {3, 0, 30}, {W, 0, 40}};
  auto totals = std::make_unique<GpuZoneTotals>();
  std::vector<GpuZoneEvent> events;
  std::vector<uint64_t> times;
  for (const Mark& m : frame) {
    events.push_back({m.zone, static_cast<uint8_t>(m.begin)});
    times.push_back(m.ns);
  }
  // The same arrays go into the same totals three times, so every figure is three times one
  // frame's: 3 x 20 = 60 ns for the zone and 3 x 40 = 120 ns for the frame.
  for (int i = 0; i < 3; ++i) CollectGpuZoneEvents(events.data(), times.data(), events.size(), *totals);
  EXPECT_EQ(totals->framesCollected.load(), 3u);
  EXPECT_EQ(totals->calls[3].load(), 3u);
  EXPECT_EQ(totals->inclusiveNs[3].load(), 60u);
  EXPECT_EQ(totals->wholeFrameNs.load(), 120u);
}

}  // namespace
}  // namespace tamrisk
