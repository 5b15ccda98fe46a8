/*
 * Turns two snapshots of the cumulative overlap counters into a window and formats that window as
 * text segments for a log line. The subtraction comes first, and the formatter then treats its
 * input as one window's counts. Tick totals become milliseconds or microseconds through the
 * time-stamp frequency passed in.
 */
#include "render/overlap_report.h"

#include "core/wide_text.h"
#include "render/counter_struct.h"

namespace tamrisk {
namespace {

// Matches %llu exactly, as uint64_t is a different type on some platforms.
unsigned long long Ull(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

OverlapCounters operator-(const OverlapCounters& later, const OverlapCounters& earlier) {
  OverlapCounters window = CounterDifference(later, earlier);
  // A maximum cannot be subtracted: with 900 ticks in both snapshots the difference would be 0,
  // although the longest wait is still 900.
  window.longestDeletionWaitTicks = later.longestDeletionWaitTicks;  // since start
  return window;
}

std::string FormatOverlapSegments(const OverlapCounters& w, double tscHz) {
  if (w.framesOverlapped + w.framesKeptWhole == 0) return {};
  const auto ms = [&](uint64_t ticks) { return static_cast<double>(ticks) * 1e3 / tscHz; };
  // Average per overlapped frame, 0 when every frame was kept whole, which avoids a division by
  // zero. For example, 3,000,000 ticks at 3 GHz are 1000 us, or 100 us each over 10 frames.
  const auto usPerOverlapped = [&](uint64_t ticks) {
    return w.framesOverlapped == 0 ? 0.0
                                   : static_cast<double>(ticks) * 1e6 / tscHz / static_cast<double>(w.framesOverlapped);
  };
  std::string text = FormatNarrow(
      " | overlap: %llu frames released after Setup (main waited %.1f us, the render thread's RenderAll took %.1f us "
      "to get there), %llu kept whole",
      Ull(w.framesOverlapped), usPerOverlapped(w.overlapMainWaitTicks), usPerOverlapped(w.timeToReleaseTicks),
      Ull(w.framesKeptWhole));
  // The counters are unsigned, so the sum stands for "at least one of these happened"; a window
  // without culling activity leaves the segment out.
  if (w.cullingReleased + w.outlineFrames + w.twoWorlds > 0) {
    text += FormatNarrow(
        " | culling: %llu frames released at the container update or (%llu) at their post (%llu frustum calls "
        "answered as drawn), %llu at the end of Setup for outlines, %llu with two worlds, %llu without effects | "
        "containers: %llu updates, %llu moves held, %llu applied, %llu waits (%.2f ms), %llu queries in window, %llu "
        "main-thread updates",
        Ull(w.cullingReleased), Ull(w.releasedAtPost), Ull(w.frustumAnswered), Ull(w.outlineFrames), Ull(w.twoWorlds),
        Ull(w.framesWithoutEffects), Ull(w.renderUpdates), Ull(w.movesHeld), Ull(w.movesApplied), Ull(w.containerWaits),
        ms(w.containerWaitTicks), Ull(w.queriesInWindow), Ull(w.mainUpdates));
  }
  text += FormatNarrow(
      " | effects: %llu frames drew the entity list from a copy, %llu could not copy it; outlines: %llu setups with "
      "entries, %llu entries before, %llu kept",
      Ull(w.copiesDrawn), Ull(w.copyFailed), Ull(w.outlineSetups), Ull(w.outlineEntriesBefore),
      Ull(w.outlineEntriesKept));
  text += FormatNarrow(" | GUI: %llu clears moved to OnDraw, %llu OnDraw waits (%.2f ms), %llu queue waits",
                       Ull(w.guiClearsMoved), Ull(w.onDrawWaits), ms(w.onDrawWaitTicks), Ull(w.queueWaits));
  // The first time is the window's total over all deletion waits, while the longest may come from
  // an earlier window and so can exceed that total.
  text += FormatNarrow(" | lifetime guard: %llu deletions, %llu waited (%.2f ms, longest %.2f ms)", Ull(w.deletions),
                       Ull(w.deletionWaits), ms(w.deletionWaitTicks), ms(w.longestDeletionWaitTicks));
  return text;
}

}  // namespace tamrisk
