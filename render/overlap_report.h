#pragma once
// The segments the split-frame plan and its guards add to the render thread's
// per-window line. Counters are cumulative; a window gets the difference to
// the previous one (the longest deletion wait excepted: it is since start).
#include <cstdint>
#include <string>

namespace tamrisk {

struct OverlapCounters {
  // The plan. Time fields in time-stamp ticks.
  uint64_t framesOverlapped = 0;  // released after Setup (or earlier)
  uint64_t framesKeptWhole = 0;
  uint64_t overlapMainWaitTicks = 0;  // main thread's wait in overlapped frames
  uint64_t timeToReleaseTicks = 0;    // render thread, job start to the release point
  uint64_t cullingReleased = 0;       // at the container update or at the post
  uint64_t releasedAtPost = 0;
  uint64_t frustumAnswered = 0;  // frustum calls answered from the table
  uint64_t outlineFrames = 0;    // released at the end of Setup for outlines
  uint64_t twoWorlds = 0;        // container updates seen twice in a frame
  uint64_t framesWithoutEffects = 0;
  // Container guard.
  uint64_t renderUpdates = 0;
  uint64_t movesHeld = 0;
  uint64_t movesApplied = 0;
  uint64_t containerWaits = 0;
  uint64_t containerWaitTicks = 0;
  uint64_t queriesInWindow = 0;
  uint64_t mainUpdates = 0;
  // Effects.
  uint64_t copiesDrawn = 0;
  uint64_t copyFailed = 0;
  uint64_t outlineSetups = 0;
  uint64_t outlineEntriesBefore = 0;
  uint64_t outlineEntriesKept = 0;
  // GUI.
  uint64_t guiClearsMoved = 0;
  uint64_t onDrawWaits = 0;
  uint64_t onDrawWaitTicks = 0;
  uint64_t queueWaits = 0;
  // Lifetime guard.
  uint64_t deletions = 0;
  uint64_t deletionWaits = 0;
  uint64_t deletionWaitTicks = 0;
  uint64_t longestDeletionWaitTicks = 0;  // since start
};

// Field by field, except the longest deletion wait, which is later's.
OverlapCounters operator-(const OverlapCounters& later, const OverlapCounters& earlier);

// Empty when the window neither overlapped nor kept a frame whole. Otherwise
// the overlap segment, the culling and container segment (only when culling
// frames were released, frames were released at the end of Setup for outlines
// or a frame updated the containers twice), and the effects, GUI and lifetime
// guard segments.
std::string FormatOverlapSegments(const OverlapCounters& window, double tscHz);

}  // namespace tamrisk
