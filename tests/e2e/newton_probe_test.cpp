// The Newton probe inside the stand-in game, whose physics counts every call
// it makes: the probe's rows and lines against what the game did, Newton's
// threads with indices past 15, the [Experiment] setters and thread counts as
// Newton received them, and the refusals (no Newton.dll, another version, a
// Newton.dll without two exports, a changed callback).
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/e2e/in_game_test.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

// Report windows of one second; the plugin installs during the load, before
// the first tick makes the world, and the game stays up past one more window.
class NewtonProbeInGame : public InGameTest {
 protected:
  void Run(const std::string& ini, const std::wstring& arguments, const std::wstring& seconds = L"3") {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + ini,
            L"--startup-ms 1000 --linger-ms 1300 --seconds " + seconds + L" " + arguments);
    EXPECT_EQ(Field("bad_arguments"), 0) << "the callbacks got what Newton passed";
    csv_ = game_.Exists(L"Tamrisk.newton.csv") ? ParseCsv(game_.ReadFile(L"Tamrisk.newton.csv")) : CsvTable{};
  }

  // The summary's text after " key=" (up to the next space).
  std::string Text(const std::string& key) const {
    const std::string label = " " + key + "=";
    const size_t at = run_.output.find(label);
    if (at == std::string::npos) return "(missing)";
    const size_t from = at + label.size();
    return run_.output.substr(from, run_.output.find_first_of(" \r\n", from) - from);
  }

  double Sum(const std::string& column) const {
    double sum = 0;
    for (size_t i = 0; i < csv_.rows.size(); ++i) sum += csv_.Number(i, column);
    return sum;
  }

  // The last row with a census taken in its window's updates.
  int LastCensusRow() const {
    for (size_t i = csv_.rows.size(); i-- > 0;)
      if (csv_.Number(i, "updates") > 0 && csv_.Number(i, "census_serial") > 0) return static_cast<int>(i);
    return -1;
  }

  // The line of each window that starts with the prefix, in window order.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& message : log_)
      if (message.rfind(prefix, 0) == 0) lines.push_back(message);
    return lines;
  }

  CsvTable csv_;
};

// What the probe counts and the game's own count of the same calls.
struct Pair {
  const char* column;
  const char* field;
};
const Pair kCounted[] = {
    {"updates", "newton_updates"},
    {"collide_calls", "newton_collide"},
    {"pointdist_calls", "newton_pointdist"},
    {"colray_calls", "newton_colray"},
    {"worldray_calls", "newton_worldray"},
    {"aabb_calls", "newton_aabb"},
    {"force_calls", "newton_force"},
    {"transform_calls", "newton_transform"},
    {"overlap_calls", "newton_overlap"},
    {"contact_calls", "newton_contact"},
    {"set_matrix", "newton_set_matrix"},
    {"set_velocity", "newton_set_velocity"},
    {"set_omega", "newton_set_omega"},
    {"freeze", "newton_freeze"},
    {"unfreeze", "newton_unfreeze"},
    {"autosleep_on", "newton_autosleep_on"},
    {"autosleep_off", "newton_autosleep_off"},
    {"add_force", "newton_add_force"},
    {"set_force", "newton_set_force"},
    {"add_torque", "newton_add_torque"},
    {"add_impulse", "newton_add_impulse"},
    {"create_body", "newton_create_body"},
    {"destroy_body", "newton_destroy_body"},
};

TEST_F(NewtonProbeInGame, CountsWhatTheGameDidAndTakesItsCensus) {
  Run("", L"--newton-threads 2");
  EXPECT_TRUE(HasLine(log_, "[INFO] Newton version 236")) << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Newton probe: 25 hooks")) << Log();
  ASSERT_EQ(Field("newton_hooked_at_world"), 1) << "the hooks must be live before the first tick";
  ASSERT_GE(csv_.rows.size(), 3u) << Log();
  EXPECT_EQ(csv_.columns.size(), 97u);

  // Every call from the first update on, over all windows.
  for (const Pair& p : kCounted) EXPECT_EQ(Sum(p.column), Field(p.field)) << p.column;
  // Which thread: the box queries are the main thread's, the shape ray casts
  // the helper thread's, the world ray casts half and half.
  EXPECT_EQ(Sum("aabb_main_calls"), Field("newton_aabb"));
  EXPECT_EQ(Sum("colray_main_calls"), 0);
  EXPECT_EQ(Sum("worldray_main_calls") * 2, Field("newton_worldray"));
  EXPECT_GT(Sum("update_us"), 0);
  // Newton's clock is the probe's: its phases and both threads ran.
  for (const char* column : {"perf0_us", "perf3_us", "perf6_us", "perf7_us", "thread0_us", "thread1_us"})
    EXPECT_GT(Sum(column), 0) << column;
  EXPECT_EQ(Sum("thread2_us"), 0) << "two threads only";

  const int row = LastCensusRow();
  ASSERT_GE(row, 0);
  const Pair census[] = {
      {"bodies", "newton_bodies"},
      {"static_bodies", "newton_static"},
      {"dynamic_bodies", "newton_dynamic"},
      {"dynamic_frozen", "newton_frozen"},
      {"dynamic_sleeping", "newton_sleeping"},
      {"dynamic_autosleep_off", "newton_autosleep_off_bodies"},
      {"constraints", "newton_constraints"},
      {"threads", "newton_threads"},
      {"solver", "newton_solver"},
      {"friction", "newton_friction"},
      {"platform", "newton_platform"},
      {"applied_threads", "newton_threads"},
  };
  for (const Pair& p : census) EXPECT_EQ(csv_.Number(row, p.column), Field(p.field)) << p.column;
  EXPECT_EQ(csv_.Text(row, "step"), "base");

  const std::vector<std::string> lines = Lines("[INFO]   census #");
  ASSERT_FALSE(lines.empty()) << Log();
  unsigned long long serial = 0;
  int bodies = 0, statics = 0, dynamics = 0, frozen = 0, sleeping = 0, autoSleepOff = 0, constraints = 0, threads = 0;
  ASSERT_EQ(std::sscanf(lines.back().c_str(),
                        "[INFO]   census #%llu: bodies %d (static %d, dynamic %d: frozen %d, sleeping %d, "
                        "autosleep off %d), constraints %d, threads %d",
                        &serial, &bodies, &statics, &dynamics, &frozen, &sleeping, &autoSleepOff, &constraints,
                        &threads),
            9)
      << lines.back();
  EXPECT_EQ(bodies, Field("newton_bodies"));
  EXPECT_EQ(statics, Field("newton_static"));
  EXPECT_EQ(dynamics, Field("newton_dynamic"));
  EXPECT_EQ(frozen, Field("newton_frozen"));
  EXPECT_EQ(sleeping, Field("newton_sleeping"));
  EXPECT_EQ(autoSleepOff, Field("newton_autosleep_off_bodies"));
  EXPECT_EQ(constraints, Field("newton_constraints"));
  EXPECT_EQ(threads, 2);
}

TEST_F(NewtonProbeInGame, PerTickFiguresAreTheGamesCallsPerTick) {
  Run("", L"--newton-threads 2", L"4");
  const double updates = Field("newton_updates");
  ASSERT_GT(updates, 100);
  const std::vector<std::string> queries = Lines("[INFO]   per tick: collide ");
  const std::vector<std::string> callbacks = Lines("[INFO]   callbacks per tick: force ");
  const std::vector<std::string> mutations = Lines("[INFO]   mutations per tick: ");
  // The game may end while the reporter writes a window: its row can be in
  // the file without its last lines.
  const size_t windows = mutations.size();
  ASSERT_GE(csv_.rows.size(), windows);
  ASSERT_LE(csv_.rows.size(), windows + 1) << Log();
  ASSERT_GE(callbacks.size(), windows);
  int checked = 0;
  // Windows of the steady run: one update per tick, past the first window
  // (the resting props' first updates) and before the last ones.
  for (size_t i = 1; i + 2 < windows; ++i) {
    SCOPED_TRACE("window " + csv_.Text(i, "window"));
    double collide, pointDist, colRay, worldRay, aabb, ms, percent;
    ASSERT_EQ(std::sscanf(queries[i].c_str(),
                          "[INFO]   per tick: collide %lf (%lf ms CPU, %lf%% main) | pointDist %lf (%lf) | colRay %lf "
                          "(%lf) | worldRay %lf (%lf, %lf%% main) | aabbQuery %lf",
                          &collide, &ms, &percent, &pointDist, &ms, &colRay, &ms, &worldRay, &ms, &percent, &aabb),
              11)
        << queries[i];
    double force, transform, overlap, contact;
    ASSERT_EQ(std::sscanf(callbacks[i].c_str(),
                          "[INFO]   callbacks per tick: force %lf (%lf ms CPU) | transform %lf (%lf) | aabbOverlap %lf "
                          "(%lf) | contact %lf",
                          &force, &ms, &transform, &ms, &overlap, &ms, &contact),
              7)
        << callbacks[i];
    double setMatrix, setVelocity, setOmega, freeze, unfreeze, on, off, addForce, setForce, addTorque, addImpulse;
    ASSERT_EQ(std::sscanf(mutations[i].c_str(),
                          "[INFO]   mutations per tick: setMatrix %lf setVelocity %lf setOmega %lf freeze %lf unfreeze "
                          "%lf autoSleepOn %lf autoSleepOff %lf addForce %lf setForce %lf addTorque %lf addImpulse %lf",
                          &setMatrix, &setVelocity, &setOmega, &freeze, &unfreeze, &on, &off, &addForce, &setForce,
                          &addTorque, &addImpulse),
              11)
        << mutations[i];
    // The game's steady calls per tick: seven awake bodies touch the ground, the ghost's pair refused.
    const struct {
      const char* what;
      double seen, perTick;
    } figures[] = {
        {"collide", collide, 7},    {"pointDist", pointDist, 2}, {"colRay", colRay, 1},     {"worldRay", worldRay, 2},
        {"aabbQuery", aabb, 1},     {"force", force, 7},         {"transform", transform, 7}, {"overlap", overlap, 7},
        {"contact", contact, 6},    {"setMatrix", setMatrix, 1}, {"setVelocity", setVelocity, 1},
        {"setOmega", setOmega, 1},  {"freeze", freeze, 1},       {"unfreeze", unfreeze, 1}, {"autoSleepOn", on, 1},
        {"autoSleepOff", off, 1},   {"addForce", addForce, 4},   {"setForce", setForce, 7}, {"addTorque", addTorque, 4},
        {"addImpulse", addImpulse, 2},
    };
    // The window's tick count and its counters are read a moment apart, with the zone report's
    // file writes between them: on a busy machine a few ticks may fall either side.
    const double ticks = csv_.Number(i, "updates");
    for (const auto& f : figures) EXPECT_NEAR(f.seen, f.perTick, f.perTick * 4 / ticks + 0.05) << f.what;
    ++checked;
  }
  EXPECT_GE(checked, 1);
  // The per-tick figures above are the game's own steady calls.
  EXPECT_EQ(Field("newton_set_matrix"), updates);
  EXPECT_EQ(Field("newton_add_force"), 4 * updates);
}

TEST_F(NewtonProbeInGame, ANewWorldGetsTheClockAndTheSettersAgain) {
  // The second world comes at tick 90, in the second window.
  Run("[Experiment]\r\nNewtonSolverModel=0\r\n", L"--newton-threads 2 --newton-new-world 90", L"3");
  ASSERT_EQ(Field("newton_worlds"), 2);
  const std::vector<std::string> setters = Lines("[INFO] NewtonSetSolverModel(world=");
  ASSERT_EQ(setters.size(), 2u) << Log();
  EXPECT_NE(setters[0], setters[1]) << "two worlds";
  for (const std::string& line : setters) EXPECT_NE(line.find("[EXPERIMENT OVERRIDE]"), std::string::npos);
  for (const Pair& p : kCounted) EXPECT_EQ(Sum(p.column), Field(p.field)) << p.column;
  // Newton's own times of the new world's updates are read with the probe's clock too.
  const int row = LastCensusRow();
  ASSERT_GE(row, 2);
  EXPECT_GT(csv_.Number(row, "perf0_us"), 0);
  EXPECT_GT(csv_.Number(row, "thread1_us"), 0);
  EXPECT_EQ(csv_.Number(row, "bodies"), Field("newton_bodies"));
  EXPECT_EQ(csv_.Number(row, "threads"), 2);
  EXPECT_EQ(Field("newton_solver"), 0);
}

TEST_F(NewtonProbeInGame, StepsBelowATenthOfAMillisecondAreTiny) {
  struct Case {
    const wchar_t* step;
    double lastStep;
    bool tiny;
  };
  const Case cases[] = {{L"0.00009", 0.00009, true}, {L"0.0001", 0.0001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step, c.step + std::wcslen(c.step)));
    Run("", std::wstring(L"--newton-step ") + c.step, L"2");
    ASSERT_FALSE(csv_.rows.empty());
    EXPECT_EQ(Sum("tiny_steps"), c.tiny ? Field("newton_updates") : 0);
    for (size_t i = 0; i < csv_.rows.size(); ++i)
      EXPECT_EQ(csv_.Text(i, "last_step"), c.tiny ? "0.000090" : "0.000100");
    EXPECT_NEAR(Field("newton_step"), c.lastStep, 1e-7);
  }
}

TEST_F(NewtonProbeInGame, NewtonThreadsPastFifteenShareCellsAndOnlySixteenAreRead) {
  Run("", L"--newton-threads 20");
  EXPECT_EQ(Field("newton_max_thread_index"), 19) << "callbacks ran with thread indices up to 19";
  EXPECT_EQ(Text("newton_thread_sets"), "20");
  for (const Pair& p : kCounted) EXPECT_EQ(Sum(p.column), Field(p.field)) << p.column;
  EXPECT_EQ(csv_.Column("thread16_us"), -1);
  for (int k = 0; k < 16; ++k) EXPECT_GT(Sum("thread" + std::to_string(k) + "_us"), 0) << "thread " << k;
  const int row = LastCensusRow();
  ASSERT_GE(row, 0);
  EXPECT_EQ(csv_.Number(row, "threads"), 20);
  const std::vector<std::string> lines = Lines("[INFO]   Newton thread us/update:");
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(" t15 "), std::string::npos) << lines.back();
  EXPECT_EQ(lines.back().find(" t16 "), std::string::npos) << lines.back();
}

TEST_F(NewtonProbeInGame, SettersPassTheOverridesOnAndSaySo) {
  struct Case {
    const char* experiment;
    const char* line;  // the setter's line after "(world=…, "
    const char* field;
    int received;
  };
  const Case cases[] = {
      {"", "NewtonSetSolverModel requested=1, applied=1)", "newton_solver", 1},
      {"NewtonSolverModel=0\r\n", "NewtonSetSolverModel requested=1, applied=0) [EXPERIMENT OVERRIDE]",
       "newton_solver", 0},
      {"NewtonSolverModel=1\r\n", "NewtonSetSolverModel requested=1, applied=1)", "newton_solver", 1},
      {"NewtonFrictionModel=0\r\n", "NewtonSetFrictionModel requested=1, applied=0) [EXPERIMENT OVERRIDE]",
       "newton_friction", 0},
      {"NewtonPlatform=2\r\n", "NewtonSetPlatformArchitecture requested=0, applied=2) [EXPERIMENT OVERRIDE]",
       "newton_platform", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(std::string("[Experiment]\r\n") + c.experiment, L"", L"1");
    const std::string expected = c.line;
    const std::string name = expected.substr(0, expected.find(' '));
    const std::string rest = expected.substr(expected.find(' ') + 1);
    const std::string line = FindLine(log_, "[INFO] " + name + "(world=");
    ASSERT_FALSE(line.empty()) << Log();
    EXPECT_EQ(line.substr(line.find(", ") + 2), rest) << line;
    EXPECT_EQ(CountContaining(log_, name + "(world="), 1u);
    EXPECT_EQ(Field(c.field), c.received) << "what Newton received";
  }
}

TEST_F(NewtonProbeInGame, TheThreadsOverrideHoldsFromTheFirstUpdate) {
  struct Case {
    const wchar_t* arguments;
    const char* setterLine;  // empty: the game never calls the setter
  };
  const Case cases[] = {
      {L"--newton-threads 2", "requested=2, applied=4) [EXPERIMENT OVERRIDE]"},
      {L"--newton-threads 0", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + std::wcslen(c.arguments)));
    Run("[Experiment]\r\nNewtonThreads=4\r\n", c.arguments, L"2");
    const std::string line = FindLine(log_, "[INFO] NewtonSetThreadsCount(world=");
    if (*c.setterLine) {
      ASSERT_FALSE(line.empty()) << Log();
      EXPECT_EQ(line.substr(line.find(", ") + 2), c.setterLine);
    } else {
      EXPECT_TRUE(line.empty()) << line;
    }
    // Newton never ran the game's count: every update on 4 threads.
    EXPECT_EQ(Text("newton_thread_sets"), "4");
    EXPECT_EQ(Text("newton_updates_by_threads"), "4:" + Text("newton_updates"));
    const int row = LastCensusRow();
    ASSERT_GE(row, 0);
    EXPECT_EQ(csv_.Number(row, "threads"), 4);
    EXPECT_EQ(csv_.Number(row, "applied_threads"), 4);
  }
}

TEST_F(NewtonProbeInGame, EachStepRunsItsThreadCountAndBaseGoesBack) {
  struct Case {
    const wchar_t* arguments;
    int base;  // what a step without "t" runs: the game's request, or the world's own count
  };
  const Case cases[] = {{L"--newton-threads 3", 3}, {L"--newton-threads 0", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + std::wcslen(c.arguments)));
    Run("[Experiment]\r\nSteps=\"t2,base\"\r\nStepWindows=1\r\n", c.arguments, L"4");
    int t2Rows = 0, baseRows = 0;
    double previous = 0;  // the count of the window before
    for (size_t i = 0; i < csv_.rows.size(); ++i) {
      if (csv_.Number(i, "updates") == 0) continue;  // no update took this window's census
      const std::string step = csv_.Text(i, "step");
      const int expected = step == "T2" ? 2 : c.base;
      (step == "T2" ? t2Rows : baseRows) += 1;
      SCOPED_TRACE("window " + csv_.Text(i, "window") + " step " + step);
      EXPECT_EQ(csv_.Number(i, "applied_threads"), expected);
      // The census comes at the first update after the last report, which may
      // run before the reporter moves on to this step.
      const double census = csv_.Number(i, "threads");
      EXPECT_TRUE(census == expected || census == previous) << census;
      previous = expected;
    }
    EXPECT_GE(t2Rows, 1);
    EXPECT_GE(baseRows, 1);
    // Newton itself went to 2 and back to the base count, in turn.
    const std::vector<std::string> sets = SplitAt(Text("newton_thread_sets"), '>');
    ASSERT_GE(sets.size(), 2u) << Text("newton_thread_sets");
    // With a request of its own, the game's call comes first.
    const size_t first = c.base == 3 ? 1 : 0;
    if (first == 1) {
      EXPECT_EQ(sets[0], "3");
    }
    for (size_t i = first; i < sets.size(); ++i)
      EXPECT_EQ(sets[i], (i - first) % 2 == 0 ? "2" : std::to_string(c.base)) << Text("newton_thread_sets");
  }
}

TEST_F(NewtonProbeInGame, RefusesWithoutNewtonAndWithAnotherVersion) {
  struct Case {
    const wchar_t* arguments;
    const char* versionLine;  // empty: none
    const char* hooksLine;
    bool physics;             // the game runs its world (unhooked)
  };
  const Case cases[] = {
      {L"--newton 0", "", "[ERROR] Newton probe: 0 hooks (Newton.dll is not loaded)", false},
      {L"--newton-version 235", "[INFO] Newton version 235",
       "[ERROR] Newton probe: 0 hooks (unsupported Newton version (expected 236))", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + std::wcslen(c.arguments)));
    Run("", c.arguments, L"1");
    EXPECT_TRUE(HasLine(log_, c.hooksLine)) << Log();
    if (*c.versionLine) {
      EXPECT_TRUE(HasLine(log_, c.versionLine)) << Log();
    } else {
      EXPECT_EQ(CountContaining(log_, "Newton version"), 0u);
    }
    EXPECT_EQ(CountContaining(log_, "  Newton: "), 0u) << "no window report";
    EXPECT_EQ(CountContaining(log_, "NewtonSet"), 0u) << "no setter wrapped";
    EXPECT_TRUE(csv_.rows.empty());
    EXPECT_EQ(Field("newton_loaded"), c.physics ? 1 : 0);
    if (c.physics) {
      EXPECT_EQ(Field("newton_hooked_at_world"), 0);
      EXPECT_GT(Field("newton_updates"), 0);
    }
  }
}

TEST_F(NewtonProbeInGame, ANewtonWithoutTwoExportsLosesTheirCounterAndTheCensus) {
  game_.InstallReducedNewton();
  Run("", L"");
  EXPECT_TRUE(HasLine(log_, "[WARN] Newton probe: NewtonBodyAddImpulse not found; counter disabled")) << Log();
  // NewtonWorldGetFirstBody is only read, never hooked: no warning, only no census.
  EXPECT_EQ(CountContaining(log_, "not found; counter disabled"), 1u) << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Newton probe: 24 hooks")) << Log();
  EXPECT_EQ(CountContaining(log_, "census #"), 0u);
  ASSERT_FALSE(csv_.rows.empty());
  EXPECT_EQ(Sum("census_serial"), 0);
  EXPECT_EQ(Field("newton_add_impulse"), 0) << "the game did without it";
  for (const Pair& p : kCounted) EXPECT_EQ(Sum(p.column), Field(p.field)) << p.column;
}

TEST_F(NewtonProbeInGame, AChangedCallbackIsLeftAloneAndTheOthersCount) {
  // A REX prefix on the first push: the same instruction, other bytes.
  struct Case {
    const wchar_t* patch;
    const char* name;
    const char* column;
  };
  const Case cases[] = {
      {L"--patch-byte 0x739FE0=0x48", "ForceAndTorqueCallback", "force_calls"},
      {L"--patch-byte 0x739D90=0x48", "TransformCallback", "transform_calls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("", c.patch, L"2");
    EXPECT_TRUE(HasLine(log_, std::string("[WARN] Newton probe: ") + c.name + " signature mismatch; counter disabled"))
        << Log();
    EXPECT_TRUE(HasLine(log_, "[INFO] Newton probe: 24 hooks")) << Log();
    ASSERT_FALSE(csv_.rows.empty());
    for (const Pair& p : kCounted) {
      if (std::string(p.column) == c.column) {
        EXPECT_EQ(Sum(p.column), 0);
        EXPECT_GT(Field(p.field), 0) << "the callback still ran";
      } else {
        EXPECT_EQ(Sum(p.column), Field(p.field)) << p.column;
      }
    }
  }
}

}  // namespace
}  // namespace tamrisk::testing
