/*
 * Checks how a text of experiment steps becomes a list of settings and how a schedule walks
 * through that list. Commas part the steps and spaces the tokens within one; a step without text
 * is skipped, while one with no usable token becomes base. The schedule stands at base until
 * First() is called, then AfterWindow() moves it on as report windows close.
 */
#include <gtest/gtest.h>

#include "profiler/experiment_schedule.h"

namespace tamrisk {
namespace {

struct StepCase {
  const wchar_t* steps;
  std::vector<ExperimentStep> expected;
};

void ExpectSteps(const std::vector<ExperimentStep>& got, const std::vector<ExperimentStep>& expected,
                 const wchar_t* text) {
  // Stops this helper before the loop could index past the shorter list; the caller still goes on
  // to its next case.
  ASSERT_EQ(got.size(), expected.size()) << static_cast<const void*>(text);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].name, expected[i].name) << "step " << i;
    EXPECT_EQ(got[i].t, expected[i].t) << expected[i].name;
    EXPECT_EQ(got[i].j, expected[i].j) << expected[i].name;
    EXPECT_EQ(got[i].u, expected[i].u) << expected[i].name;
  }
}

TEST(ExperimentSteps, Parse) {
  const StepCase cases[] = {
      {L"", {}},
      {L"t2,t4 u0", {{"T2", 2, 0, -1}, {"T4+U0", 4, 0, 0}}},
      {L"base,j3 u7", {{"base", 0, 0, -1}, {"J3+U7", 0, 3, 1}}},
      {L",,t1,", {{"T1", 1, 0, -1}}},
      {L"t x9 q j", {{"base", 0, 0, -1}}},        // one-letter tokens are too short; x9 is unknown
      {L"tx j12abc", {{"Tx+J12abc", 0, 12, -1}}},  // no digits reads 0; digits stop at a letter
      {L"t2  t3", {{"T2+T3", 3, 0, -1}}},         // later tokens win; double spaces are empty tokens
      {L"u", {{"base", 0, 0, -1}}},
  };
  for (const StepCase& c : cases) ExpectSteps(ParseExperimentSteps(c.steps), c.expected, c.steps);
}

TEST(ExperimentSchedule, StepsChangeEveryStepWindowsAndRepeat) {
  ExperimentSchedule schedule(ParseExperimentSteps(L"t2,t4 u0"), 3);
  EXPECT_EQ(schedule.CurrentName(), "base");
  EXPECT_EQ(schedule.JoinedNames(), "T2, T4+U0");
  ASSERT_NE(schedule.First(), nullptr);
  const char* expected[] = {"T2", "T2", "T2", "T4+U0", "T4+U0", "T4+U0", "T2", "T2", "T2", "T4+U0"};
  // The name is read before AfterWindow() closes the window. With 3 windows per step, closing
  // window 3 moves on to T4+U0, which names windows 4 to 6, and closing window 6 wraps round to
  // T2.
  for (uint64_t window = 1; window <= 10; ++window) {
    EXPECT_EQ(schedule.CurrentName(), expected[window - 1]) << "window " << window;
    const ExperimentStep* next = schedule.AfterWindow(window);
    EXPECT_EQ(next != nullptr, window % 3 == 0) << "window " << window;
  }
}

TEST(ExperimentSchedule, NoStepsStaysBase) {
  ExperimentSchedule schedule(ParseExperimentSteps(L""), 3);
  EXPECT_TRUE(schedule.Empty());
  EXPECT_EQ(schedule.First(), nullptr);
  EXPECT_EQ(schedule.AfterWindow(3), nullptr);
  EXPECT_EQ(schedule.CurrentName(), "base");
}

}  // namespace
}  // namespace tamrisk
