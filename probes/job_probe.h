#pragma once
// The job queue probe: the engine's job-list Kick and Wait, counted and timed
// per call site, with the experiment's inlining of small lists on the main thread.
#include <cstdint>
#include <string>

#include "profiler/window_reports.h"

namespace tamrisk {

// Checks both functions' code and creates both hooks; true when both were
// created, and the window report is then registered.
bool InstallJobProbe(uintptr_t hostBase, std::wstring& reason);

// The experiment step's inline limit: lists of at most this many jobs from a
// known site run on the main thread instead (0: never).
void SetInlineLimit(int32_t limit);

// Reporter thread, once per window: the six ".jobs.csv" rows and the log line.
void WriteJobsWindow(const WindowReportArgs& args);

}  // namespace tamrisk
