// The character body hook inside the stand-in game at 240 ticks per second
// (another mod pins the rate): the on-ground grace with and without the fix,
// the player's rows in ".charbody.csv", the window report, steps the fix
// leaves alone, another mod's hook, tampered sites and an uncreatable file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

constexpr double kTick = 1.0 / 240;
constexpr int kGraceMax = 12;  // the stand-in's default

const char kInstallBoth[] =
    "[INFO] Character body: the player's body logged per tick (charbody.csv); the on-ground grace counts game time "
    "(a tick of it per 1/60 s, as at 60 updates per second)";
const char kInstallFix[] =
    "[INFO] Character body: the on-ground grace counts game time (a tick of it per 1/60 s, as at 60 updates per "
    "second)";
const char kInstallProbe[] = "[INFO] Character body: the player's body logged per tick (charbody.csv)";

struct ReportLine {
  unsigned long long steps = 0, offGround = 0, landings = 0, kept = 0;
  double longestMs = -1;
};

// The last "player body" line: its totals cover every row written.
bool LastReport(const std::vector<std::string>& log, ReportLine& out) {
  bool found = false;
  for (const std::string& message : log) {
    ReportLine r;
    if (std::sscanf(message.c_str(),
                    "[INFO]   player body: %llu steps, %llu times off the ground (IsOnGround false), %llu landings "
                    "(OnHitGround), longest without ground contact in the window %lf ms | grace ticks kept by the "
                    "fix: %llu",
                    &r.steps, &r.offGround, &r.landings, &r.longestMs, &r.kept) == 5) {
      out = r;
      found = true;
    }
  }
  return found;
}

// From the rows: game time from the step that left the ground (the first the
// game counted down, kept or not) to the end of the step in which the grace ran out.
double GraceFromRows(const CsvTable& csv) {
  double left = -1;
  for (size_t i = 0; i < csv.rows.size(); ++i) {
    const double before = csv.Number(i, "count_before"), after = csv.Number(i, "count_after");
    if (left < 0 && (csv.Number(i, "kept") == 1 || after < before)) left = csv.Number(i, "game_clock_s");
    if (left >= 0 && before > 0 && after == 0)
      return csv.Number(i, "game_clock_s") + csv.Number(i, "step_ms") / 1000 - left;
  }
  return -1;
}

size_t CountRows(const CsvTable& csv, const std::string& column, double value) {
  size_t count = 0;
  for (size_t i = 0; i < csv.rows.size(); ++i) count += csv.Number(i, column) == value;
  return count;
}

class CharBodyInGame : public ::testing::Test {
 protected:
  CharBodyInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
  }

  // The plugin installs during the load; the run starts at 60 ticks per second,
  // held at 240 by another mod, and stays up past one more report window.
  GameRun Run(const std::string& probe, const std::string& fixes, const std::wstring& arguments,
              const std::wstring& seconds = L"2") {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\n" + probe + "[Fixes]\r\n" + fixes);
    GameRun run = game_.Run(L"--startup-ms 700 --seconds " + seconds +
                            L" --linger-ms 1300 --rate 60 --pin-rate 240 --pass-limit 8 " + arguments);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_EQ(SummaryField(run, "bad_arguments"), 0) << "the step's arguments reached the game as passed";
    log_ = game_.LogMessages();
    csv_ = game_.Exists(L"Tamrisk.charbody.csv") ? ParseCsv(game_.ReadFile(L"Tamrisk.charbody.csv")) : CsvTable{};
    return run;
  }

  GameFolder game_;
  std::vector<std::string> log_;
  CsvTable csv_;
};

TEST_F(CharBodyInGame, WithTheFixTheGraceLastsItsTicksOfGameTimeAndOnlyThePlayerIsLogged) {
  const GameRun run = Run("CharBody=1\r\n", "GroundGraceRate=60\r\n", L"--npc-body 1 --leave-ground 0.6:0.6");
  EXPECT_TRUE(HasLine(log_, kInstallBoth)) << JoinLines(log_);
  EXPECT_EQ(csv_.headerLine,
            "session_tick,game_clock_s,step_ms,count_before,count_after,max_count,landed,kept,position_x,position_y,"
            "position_z,velocity_x,velocity_y,velocity_z,move_speed_forward,move_speed_side,yaw,camera_smooth_count,"
            "camera_use_smoothing,smoothing_pos,smoothing_rot");
  ASSERT_GT(csv_.rows.size(), 200u);

  // The grace runs out after its 12 ticks at 60 per second, not 12 physics steps.
  EXPECT_NEAR(GraceFromRows(csv_), kGraceMax / 60.0, 1.0 / 60 + 0.002);
  EXPECT_NEAR(SummaryField(run, "grace_s"), kGraceMax / 60.0, 1.0 / 60 + 0.002);
  EXPECT_EQ(SummaryField(run, "grace_drops"), kGraceMax);
  const size_t keptRows = CountRows(csv_, "kept", 1);
  EXPECT_NEAR(static_cast<double>(keptRows), kGraceMax * 3.0, 3.0) << "three of every four steps kept";
  for (size_t i = 0; i < csv_.rows.size(); ++i) {
    if (csv_.Number(i, "kept") == 1) {
      EXPECT_EQ(csv_.Number(i, "count_after"), csv_.Number(i, "count_before"));
    }
    EXPECT_NEAR(csv_.Number(i, "step_ms"), kTick * 1000, 0.001);
    EXPECT_EQ(csv_.Number(i, "max_count"), kGraceMax);
    EXPECT_EQ(csv_.Number(i, "session_tick"), -1);
    EXPECT_EQ(csv_.Number(i, "camera_smooth_count"), 4);
  }
  EXPECT_EQ(CountRows(csv_, "landed", 1), 1u);

  ReportLine report;
  ASSERT_TRUE(LastReport(log_, report)) << JoinLines(log_);
  EXPECT_EQ(report.steps, csv_.rows.size()) << "every row counted, no other body's";
  EXPECT_LE(report.steps, SummaryField(run, "body_steps"));
  EXPECT_GT(report.steps, SummaryField(run, "body_steps") * 0.9);
  EXPECT_EQ(SummaryField(run, "npc_body_steps"), SummaryField(run, "ticks"));
  EXPECT_EQ(report.offGround, 1u);
  EXPECT_EQ(report.landings, 1u);
  // The other character's body is fixed too: its kept ticks are in the total.
  EXPECT_GT(report.kept, keptRows + keptRows / 2);
}

TEST_F(CharBodyInGame, WithoutTheFixTheGraceLastsItsStepsAndTheFlightIsReported) {
  const GameRun run = Run("CharBody=1\r\n", "", L"--leave-ground 0.6:0.6");
  EXPECT_TRUE(HasLine(log_, kInstallProbe)) << JoinLines(log_);
  EXPECT_NEAR(GraceFromRows(csv_), kGraceMax * kTick, 0.001);
  EXPECT_NEAR(SummaryField(run, "grace_s"), kGraceMax * kTick, 0.001);
  EXPECT_EQ(CountRows(csv_, "kept", 1), 0u);
  ReportLine report;
  ASSERT_TRUE(LastReport(log_, report));
  EXPECT_EQ(report.kept, 0u);
  EXPECT_EQ(report.offGround, 1u);
  // In the air for 144 steps, the first 11 on the grace: the window of the
  // landing saw the other 133 steps without ground contact, whatever window
  // the flight began in.
  const std::string label = "longest without ground contact in the window ";
  double longest = 0;
  for (const std::string& message : log_) {
    const size_t at = message.find(label);
    if (at != std::string::npos) longest = std::max(longest, std::stod(message.substr(at + label.size())));
  }
  EXPECT_NEAR(longest, (0.6 - (kGraceMax - 1) * kTick) * 1000, 6.0);
}

TEST_F(CharBodyInGame, TheFixAloneWritesNoFileAndNoReportLine) {
  const GameRun run = Run("", "GroundGraceRate=60\r\n", L"--leave-ground 0.6:0.6");
  EXPECT_TRUE(HasLine(log_, kInstallFix)) << JoinLines(log_);
  EXPECT_FALSE(game_.Exists(L"Tamrisk.charbody.csv"));
  EXPECT_EQ(CountContaining(log_, "player body"), 0u);
  EXPECT_NEAR(SummaryField(run, "grace_s"), kGraceMax / 60.0, 1.0 / 60 + 0.002);
}

TEST_F(CharBodyInGame, LeavesADropOfTwoAndABodyWithItsFlagClearAsTheGameComputedThem) {
  struct Case {
    const wchar_t* arguments;
    double grace;
    int step;  // what each airborne step takes off
  };
  const Case cases[] = {
      {L"--grace-drop 2", kGraceMax / 2 * kTick, 2},
      {L"--grace-flag 0", kGraceMax * kTick, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments, c.arguments + wcslen(c.arguments)));
    const GameRun run = Run("CharBody=1\r\n", "GroundGraceRate=60\r\n",
                            std::wstring(L"--leave-ground 0.6:0.6 ") + c.arguments);
    EXPECT_NEAR(SummaryField(run, "grace_s"), c.grace, 0.001);
    EXPECT_NEAR(GraceFromRows(csv_), c.grace, 0.001);
    EXPECT_EQ(CountRows(csv_, "kept", 1), 0u);
    size_t drops = 0;
    for (size_t i = 0; i < csv_.rows.size(); ++i) {
      const double taken = csv_.Number(i, "count_before") - csv_.Number(i, "count_after");
      if (taken <= 0) continue;
      EXPECT_EQ(taken, c.step);
      ++drops;
    }
    EXPECT_EQ(drops, static_cast<size_t>(kGraceMax / c.step));
    ReportLine report;
    ASSERT_TRUE(LastReport(log_, report));
    EXPECT_EQ(report.kept, 0u);
  }
}

TEST_F(CharBodyInGame, ChainsBehindAnotherModsJumpAtTheStep) {
  const GameRun run = Run("", "GroundGraceRate=60\r\n", L"--leave-ground 0.6:0.6 --foreign-hook CharBodyStep:e9");
  EXPECT_TRUE(HasLine(log_, std::string(kInstallFix) + " (vertical step already hooked by another mod; chained)"))
      << JoinLines(log_);
  EXPECT_EQ(SummaryField(run, "foreign_calls"), SummaryField(run, "body_steps"));
  EXPECT_NEAR(SummaryField(run, "grace_s"), kGraceMax / 60.0, 1.0 / 60 + 0.002);
}

TEST_F(CharBodyInGame, RefusesTamperedSitesAndKeepsTheLastRunsFile) {
  struct Case {
    const wchar_t* tampering;
    const char* reason;
  };
  // Each leaves the game working without the hook (the lea's displacement
  // sets a register the step restores); the flights never land, so a
  // redirected slot 2 is never called.
  const Case cases[] = {
      {L"--patch-byte 0x73B323=0x90", "cCharacterBodyNewton vertical step signature mismatch at RVA 0x73B310"},
      {L"--foreign-hook CharBodyStep:ff25", "cCharacterBodyNewton vertical step signature mismatch at RVA 0x73B310"},
      {L"--patch-byte 0x823200=0x00", "cLuxPlayer_CharBodyCallback vtable not at RVA 0x8231F0"},
  };
  const std::string lastRun = "the last run's rows\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    game_.WriteFile(L"Tamrisk.charbody.csv", lastRun);
    const GameRun run = Run("CharBody=1\r\n", "GroundGraceRate=60\r\n",
                            std::wstring(L"--leave-ground 0.3:5 ") + c.tampering, L"1");
    EXPECT_TRUE(HasLine(log_, std::string("[ERROR] Character body hook not installed: ") + c.reason))
        << JoinLines(log_);
    EXPECT_EQ(game_.ReadFile(L"Tamrisk.charbody.csv"), lastRun);
    EXPECT_EQ(CountContaining(log_, "player body"), 0u);
    EXPECT_NEAR(SummaryField(run, "grace_s"), kGraceMax * kTick, 0.001) << "the game's own grace";
  }
}

TEST_F(CharBodyInGame, AFileThatCannotBeCreatedIsNamedAndItsRowsDropped) {
  ASSERT_TRUE(CreateDirectoryW(game_.File(L"Tamrisk.charbody.csv").c_str(), nullptr));
  const GameRun run = Run("CharBody=1\r\n", "", L"--leave-ground 0.3:0.3", L"1");
  const std::string warning = FindLine(log_, "[WARN] Character body: cannot create ");
  EXPECT_NE(warning, "") << JoinLines(log_);
  EXPECT_TRUE(warning.ends_with("Tamrisk.charbody.csv; rows are not written")) << warning;
  ReportLine report;
  ASSERT_TRUE(LastReport(log_, report)) << "the statistics go on";
  EXPECT_GT(report.steps, 100u);
  EXPECT_EQ(report.landings, 1u);
}

}  // namespace
}  // namespace tamrisk::testing
