#pragma once
// The Newton probe: times Newton.dll's update and queries and the game's
// physics callbacks, counts body changes, reads Newton's own performance
// counters, takes a census of the bodies once per report window, and applies
// the [Experiment] overrides of what the game asks Newton for.
#include <cstdint>
#include <string>

namespace tamrisk {

struct WindowReportArgs;
namespace newton {
struct NewtonSnapshot;
}

// The [Experiment] overrides: -1 (0 for the thread count) keeps the game's value.
struct NewtonOverrides {
  int32_t threads = 0;
  int32_t solverModel = -1;
  int32_t frictionModel = -1;
  int32_t platform = -1;
};

// The number of hooks created (0 to 25), 0 with the reason when the probe
// cannot run. With at least one hook the window report is registered.
int InstallNewtonProbe(uintptr_t hostBase, const NewtonOverrides& overrides, std::wstring& reason);

// The next update takes a census of its world's bodies.
void RequestBodyCensus();

// The experiment step's Newton thread count (0: the step sets none), applied
// before the next update.
void SetStepThreads(int32_t threads);

// The counters since start, the applied values and a copy of the last census.
newton::NewtonSnapshot ReadNewtonSnapshot();

// The window report (registered at installation): one row of ".newton.csv",
// the log lines, and a census request for the next window.
void WriteNewtonWindow(const WindowReportArgs& args);

}  // namespace tamrisk
