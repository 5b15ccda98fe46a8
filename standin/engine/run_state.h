#pragma once
// What one run of the game was asked to do and what it did, shared by the
// engine loop, the timer, the workers and the summary line.
#include <atomic>
#include <cstdint>

#include "standin/options.h"

namespace standin {

struct RunCounters {
  std::uint64_t passes = 0;             // engine-loop passes
  std::uint64_t spinPasses = 0;         // passes that had nothing to do
  std::uint64_t frames = 0;             // passes that drew and presented
  std::uint64_t ticks = 0;              // GameLoop zones run
  std::uint64_t maxTicksInPass = 0;
  std::uint64_t updateLogs = 0;         // ticks run with the update-log byte set
  // Stack walks from a tick and from the timer's clock (1 ok, 0 failed, -1 not
  // tried): the return addresses right after those calls lie in function
  // bodies, where only the unwind data tells the frame size.
  int stackWalkLoop = -1;
  int stackWalkTimer = -1;
  std::atomic<std::uint64_t> presents{0};
  std::atomic<std::uint64_t> profilerZones{0};   // zones seen by the engine's own profiler
  std::atomic<std::uint64_t> workerZones{0};
  std::atomic<std::uint64_t> foreignCalls{0};    // calls through the other mod's detours
  // Rendering, on whichever thread a plugin runs it:
  std::atomic<std::uint64_t> firstOffthreadFrame{0};  // first frame whose RenderAll body ran off the main thread
  std::atomic<std::uint64_t> wrongContextGl{0};  // GL calls made without the right context current
  std::atomic<std::uint64_t> badArguments{0};    // site or slot calls whose arguments were not the caller's
  std::atomic<std::uint64_t> uploadsChecked{0};  // uploads drawn and read back
  std::atomic<std::uint64_t> badUploads{0};      // of those, the ones that did not show what was uploaded
  std::atomic<std::uint64_t> messages{0};        // sent messages the window procedure handled
  // Saving, loading and input:
  std::atomic<std::uint64_t> saves{0};           // save files written by SaveGameToFile
  std::atomic<std::uint64_t> loads{0};           // loads that ended with the save read
  std::atomic<std::uint64_t> failedLoads{0};     // loads that ended without a readable save
  std::atomic<std::uint64_t> refusedLoads{0};    // LoadGameFromFile calls refused
  std::atomic<std::uint64_t> recordedFrames{0};  // frames the input recorder wrote
  std::uint64_t playedFrames = 0;                // frames the input playback took
  std::uint64_t keyEvents = 0;                   // SDL key events the ticks polled
  std::uint64_t unfocusedTicks = 0;              // ticks whose input found the window without focus
  std::uint64_t otherWindowTicks = 0;            // ticks with another process's window in front
};

// What ended the loop: the engine's quit byte, the run time or the frame count.
enum class QuitReason { kByte, kTime, kFrames };

struct RunState {
  Options options;
  RunCounters counters;
  std::int64_t startMicros = 0;         // timer clock when the loop started
  std::int64_t endMicros = 0;
  std::uint32_t mainThreadId = 0;       // the process's first thread, which runs the loop (set first thing)
  QuitReason quit = QuitReason::kTime;
};

RunState& CurrentRun();

// Whether the caller runs on the thread that runs the engine loop.
bool OnMainThread();

// Microseconds on the performance counter; the logic timer's clock.
std::int64_t NowMicros();

}  // namespace standin
