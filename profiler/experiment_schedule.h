#pragma once
// The experiment schedule of [Experiment] Steps: a cycle of parameter sets for
// the Newton and job probes and the engine's update-log byte, each kept for a
// fixed number of report windows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

struct ExperimentStep {
  std::string name = "base";
  int32_t t = 0;   // Newton threads
  int32_t j = 0;   // job lists inlined up to this many jobs
  int32_t u = -1;  // update-log byte; -1 leaves it alone
};

// Steps separated by ",", tokens by spaces (the value is already lower-cased).
std::vector<ExperimentStep> ParseExperimentSteps(std::wstring_view steps);

class ExperimentSchedule {
 public:
  ExperimentSchedule(std::vector<ExperimentStep> steps, int32_t stepWindows)
      : steps_(std::move(steps)), stepWindows_(stepWindows > 0 ? static_cast<uint64_t>(stepWindows) : 1) {}

  bool Empty() const { return steps_.empty(); }
  const std::vector<ExperimentStep>& Steps() const { return steps_; }
  uint64_t StepWindows() const { return stepWindows_; }
  // "base" until a step is applied.
  const std::string& CurrentName() const { return current_; }
  // The names joined by ", " for the schedule line.
  std::string JoinedNames() const;

  // Makes step 0 current; null without steps.
  const ExperimentStep* First();
  // After window `window` closed: the step to apply for the next window, or null.
  const ExperimentStep* AfterWindow(uint64_t window);

 private:
  std::vector<ExperimentStep> steps_;
  uint64_t stepWindows_;
  size_t index_ = 0;
  std::string current_ = "base";
};

}  // namespace tamrisk
