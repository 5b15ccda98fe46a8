/*
 * Compares the overlap part of the report with whole expected strings, and checks the subtraction
 * of two counter snapshots. The counters are totals for a window: ticks turn into time through the
 * tick rate, and the two times in the overlap segment are divided by the overlapped frames. With
 * no overlapped and no whole frame the text is empty. The culling and container segments appear
 * only when one of their reasons is counted.
 */
#include "render/overlap_report.h"

#include <gtest/gtest.h>

#include <iterator>

namespace tamrisk {
namespace {

constexpr double kTscHz = 1e9;  // one tick = 1 ns

// The segments after the overlap and culling ones, which are printed even when all their counters
// are 0.
const char kQuietTail[] =
    " | effects: 0 frames drew the entity list from a copy, 0 could not copy it; outlines: 0 setups with entries, 0 "
    "entries before, 0 kept"
    " | GUI: 0 clears moved to OnDraw, 0 OnDraw waits (0.00 ms), 0 queue waits"
    " | lifetime guard: 0 deletions, 0 waited (0.00 ms, longest 0.00 ms)";

TEST(OverlapReportText, NothingWithoutOverlappedOrWholeFrames) {
  OverlapCounters w;
  w.copiesDrawn = 3;
  w.cullingReleased = 2;
  w.deletions = 9;
  w.longestDeletionWaitTicks = 1'000'000;
  // Other counters alone print nothing, the longest wait of 1 ms included.
  EXPECT_EQ(FormatOverlapSegments(w, kTscHz), "");
}

TEST(OverlapReportText, PassesOnlyHasNoCullingSegment) {
  OverlapCounters w;
  w.framesOverlapped = 4;
  w.framesKeptWhole = 1;
  w.overlapMainWaitTicks = 8'000;  // 2 us per overlapped frame
  w.timeToReleaseTicks = 20'400;   // 5.1
  w.releasedAtPost = 7;            // alone, not a reason for the culling segment
  // Like releasedAtPost, container updates alone do not bring in the culling and container
  // segments.
  w.renderUpdates = 12;
  w.copiesDrawn = 4;
  w.copyFailed = 1;
  w.outlineSetups = 2;
  w.outlineEntriesBefore = 10;
  w.outlineEntriesKept = 8;
  w.guiClearsMoved = 3;
  w.onDrawWaits = 2;
  w.onDrawWaitTicks = 1'250'000;  // 1.25 ms
  w.queueWaits = 5;
  w.deletions = 40;
  w.deletionWaits = 6;
  // Printed as the sum over the 6 waits, 3.00 ms, not as an average.
  w.deletionWaitTicks = 3'000'000;
  w.longestDeletionWaitTicks = 2'500'000;
  EXPECT_EQ(FormatOverlapSegments(w, kTscHz),
            " | overlap: 4 frames released after Setup (main waited 2.0 us, the render thread's RenderAll took 5.1 us "
            "to get there), 1 kept whole"
            " | effects: 4 frames drew the entity list from a copy, 1 could not copy it; outlines: 2 setups with "
            "entries, 10 entries before, 8 kept"
            " | GUI: 3 clears moved to OnDraw, 2 OnDraw waits (1.25 ms), 5 queue waits"
            " | lifetime guard: 40 deletions, 6 waited (3.00 ms, longest 2.50 ms)");
}

TEST(OverlapReportText, FramesKeptWholeOnlyShowNoTimePerOverlappedFrame) {
  OverlapCounters w;
  w.framesKeptWhole = 60;
  // There is no overlapped frame to divide by, so these 5 us print as 0.0 and not as a total.
  w.overlapMainWaitTicks = 5'000;
  w.timeToReleaseTicks = 9'000;
  EXPECT_EQ(FormatOverlapSegments(w, kTscHz),
            std::string(" | overlap: 0 frames released after Setup (main waited 0.0 us, the render thread's RenderAll "
                        "took 0.0 us to get there), 60 kept whole") +
                kQuietTail);
}

TEST(OverlapReportText, CullingSegmentWithItsContainerCounters) {
  OverlapCounters w;
  w.framesOverlapped = 10;
  w.cullingReleased = 9;
  // Part of the 9 above, not added to it: the text shows it in brackets.
  w.releasedAtPost = 4;
  w.frustumAnswered = 12;
  w.outlineFrames = 1;
  w.twoWorlds = 2;
  w.framesWithoutEffects = 3;
  w.renderUpdates = 11;
  w.movesHeld = 30;
  w.movesApplied = 28;
  w.containerWaits = 5;
  w.containerWaitTicks = 3'000'000;  // 1.5 ms at 2 GHz
  w.queriesInWindow = 7;
  w.mainUpdates = 1;
  w.overlapMainWaitTicks = 50'000;  // 2.5 us per frame at 2 GHz
  w.timeToReleaseTicks = 130'000;   // 6.5
  // At 2e9 ticks a second a microsecond is 2,000 ticks: 50,000 over 10 frames is 5,000, printed as
  // 2.5 us.
  EXPECT_EQ(FormatOverlapSegments(w, 2e9),
            std::string(" | overlap: 10 frames released after Setup (main waited 2.5 us, the render thread's RenderAll "
                        "took 6.5 us to get there), 0 kept whole"
                        " | culling: 9 frames released at the container update or (4) at their post (12 frustum calls "
                        "answered as drawn), 1 at the end of Setup for outlines, 2 with two worlds, 3 without effects"
                        " | containers: 11 updates, 30 moves held, 28 applied, 5 waits (1.50 ms), 7 queries in "
                        "window, 1 main-thread updates") +
                kQuietTail);
}

TEST(OverlapReportText, EachCullingReasonShowsTheSegment) {
  struct Case {
    const char* name;
    // A pointer to member, so one loop can set a different counter for each row.
    uint64_t OverlapCounters::*field;
  };
  const Case cases[] = {
      {"culling frames released", &OverlapCounters::cullingReleased},
      {"outline frames", &OverlapCounters::outlineFrames},
      {"two worlds", &OverlapCounters::twoWorlds},
  };
  for (const Case& c : cases) {
    OverlapCounters w;
    // One overlapped frame is needed for there to be text at all; the first check then shows that
    // the segment is absent until the row's counter becomes 1.
    w.framesOverlapped = 1;
    EXPECT_EQ(FormatOverlapSegments(w, kTscHz).find(" | culling: "), std::string::npos) << c.name;
    w.*c.field = 1;
    EXPECT_NE(FormatOverlapSegments(w, kTscHz).find(" | culling: "), std::string::npos) << c.name;
  }
}

TEST(OverlapCounters, SubtractEveryFieldButKeepTheLongestWait) {
  uint64_t OverlapCounters::*const differenced[] = {
      &OverlapCounters::framesOverlapped,
      &OverlapCounters::framesKeptWhole,
      &OverlapCounters::overlapMainWaitTicks,
      &OverlapCounters::timeToReleaseTicks,
      &OverlapCounters::cullingReleased,
      &OverlapCounters::releasedAtPost,
      &OverlapCounters::frustumAnswered,
      &OverlapCounters::outlineFrames,
      &OverlapCounters::twoWorlds,
      &OverlapCounters::framesWithoutEffects,
      &OverlapCounters::renderUpdates,
      &OverlapCounters::movesHeld,
      &OverlapCounters::movesApplied,
      &OverlapCounters::containerWaits,
      &OverlapCounters::containerWaitTicks,
      &OverlapCounters::queriesInWindow,
      &OverlapCounters::mainUpdates,
      &OverlapCounters::copiesDrawn,
      &OverlapCounters::copyFailed,
      &OverlapCounters::outlineSetups,
      &OverlapCounters::outlineEntriesBefore,
      &OverlapCounters::outlineEntriesKept,
      &OverlapCounters::guiClearsMoved,
      &OverlapCounters::onDrawWaits,
      &OverlapCounters::onDrawWaitTicks,
      &OverlapCounters::queueWaits,
      &OverlapCounters::deletions,
      &OverlapCounters::deletionWaits,
      &OverlapCounters::deletionWaitTicks,
  };
  // Holds because each counter takes one uint64_t: 29 fields in the table and the longest wait
  // make 30, or 240 bytes. A new counter breaks the build until it is added here.
  static_assert(sizeof(OverlapCounters) == (std::size(differenced) + 1) * sizeof(uint64_t),
                "a counter missing from this table");
  OverlapCounters later, earlier;
  uint64_t i = 0;
  for (auto field : differenced) {
    ++i;
    // Each field gets its own values, so a subtraction that mixes two fields shows: field 2 is
    // 1014 minus 2, or 1012, and field 3 is 1018.
    later.*field = 1000 + i * 7;
    earlier.*field = i;
  }
  later.longestDeletionWaitTicks = 500;
  earlier.longestDeletionWaitTicks = 900;  // the longest since start is later's, even when smaller
  const OverlapCounters d = later - earlier;
  i = 0;
  for (auto field : differenced) {
    ++i;
    EXPECT_EQ(d.*field, 1000 + i * 6) << "field " << i;
  }
  EXPECT_EQ(d.longestDeletionWaitTicks, 500u);
}

}  // namespace
}  // namespace tamrisk
