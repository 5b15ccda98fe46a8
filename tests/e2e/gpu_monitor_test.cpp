// The GPU monitor inside the stand-in game with the stand-in nvml.dll in the
// system directory: its start line, the window means of its constant readings,
// failing readings, every refusal, and its thread's name. The DLL goes into
// wine's system32 for one run and is removed after it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

// Ends at the opening bracket because it is compared as a prefix; what follows in the line is left
// open.
const char kReadings[] =
    "[INFO]   GPU (NVML): 37.0 % busy, memory 21.0 %, 1485 MHz graphics, 7001 MHz memory, 123.5 W, P2.0 (";
const char kStarted[] = "[INFO] GPU monitor: NVML every 100 ms on Stand-in GeForce 0 (GPU 0 of 1)";

std::wstring SystemNvml() {
  // GetSystemDirectoryW returns the length without the terminating null, so the string takes
  // exactly the path.
  wchar_t folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, length) + L"\\nvml.dll";
}

size_t CountPrefix(const std::vector<std::string>& log, const std::string& prefix) {
  size_t count = 0;
  for (const std::string& line : log) count += line.rfind(prefix, 0) == 0;
  return count;
}

// Each test places the DLL it needs, then calls Run, which refills run_ and log_ for the checks.
// The DLL's place and the environment variable lie outside the game folder, so these tests must
// not run at the same time as each other.
class GpuMonitorInGame : public ::testing::Test {
 protected:
  GpuMonitorInGame() {
    game_.InstallGame();
    game_.InstallPlugin();
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\nGpuMonitor=1\r\n");
  }
  // Deleting a DLL that was never placed just fails without harm. Clearing the variable keeps one
  // test's scenario from reaching the next.
  ~GpuMonitorInGame() override {
    DeleteFileW(SystemNvml().c_str());
    SetEnvironmentVariableW(L"STANDIN_NVML", nullptr);
  }
  static void PlaceNvml(const char* built, const std::wstring& to) {
    ASSERT_TRUE(CopyFileW(FromBuildPath(built).c_str(), to.c_str(), FALSE));
  }
  void Run(const wchar_t* scenario = nullptr) {
    // Set in the test's own process before the start, so that the game can inherit it; null
    // removes the variable and with it the scenario of an earlier Run.
    SetEnvironmentVariableW(L"STANDIN_NVML", scenario);
    // 1.6 s of play and 1.1 s of lingering make about 2.7 s, enough for two report windows of one
    // second.
    run_ = game_.Run(L"--seconds 1.6 --linger-ms 1100 --thread-report 1", 60000);
    EXPECT_TRUE(run_.finished) << run_.output;
    EXPECT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  std::string Log() const { return JoinLines(log_); }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
};

TEST_F(GpuMonitorInGame, ReportsTheMeansOfItsReadingsFromItsOwnThread) {
  PlaceNvml(TAMRISK_NVML_DLL, SystemNvml());
  Run();
  EXPECT_TRUE(HasLine(log_, kStarted)) << Log();
  EXPECT_GE(CountPrefix(log_, kReadings), 2u) << Log();
  // The count above would pass with a wrong third line, so each GPU line is held against the
  // constant readings.
  for (const std::string& line : log_) {
    if (line.rfind("[INFO]   GPU (NVML): ", 0) == 0) {
      EXPECT_EQ(line.rfind(kReadings, 0), 0u) << line;
    }
  }
  EXPECT_NE(run_.output.find("name=\"Tamrisk GPU monitor\""), std::string::npos) << run_.output;
}

TEST_F(GpuMonitorInGame, FailingReadings) {
  PlaceNvml(TAMRISK_NVML_DLL, SystemNvml());
  Run(L"power-fails");
  EXPECT_TRUE(HasLine(log_, kStarted)) << Log();
  // If no GPU line was logged, FindLine returns an empty string, the prefix is not found and the
  // check fails. A failed power reading shows as 0.0 W while the other means stay.
  const std::string line = FindLine(log_, "[INFO]   GPU (NVML): ");
  EXPECT_EQ(line.rfind("[INFO]   GPU (NVML): 37.0 % busy, memory 21.0 %, 1485 MHz graphics, 7001 MHz memory, 0.0 W, "
                       "P2.0 (",
                       0),
            0u)
      << Log();

  Run(L"utilization-fails");
  EXPECT_TRUE(HasLine(log_, kStarted)) << Log();
  // Without utilization the whole GPU line is left out. The second window's line below shows that
  // reports were still written, so the absence is not for want of a window.
  EXPECT_EQ(CountPrefix(log_, "[INFO]   GPU (NVML): "), 0u) << Log();
  EXPECT_NE(FindLine(log_, "[INFO] [W2 "), "") << Log();  // the windows were reported
}

TEST_F(GpuMonitorInGame, TheNameIsTakenWithinItsNinetySixBytes) {
  PlaceNvml(TAMRISK_NVML_DLL, SystemNvml());
  Run(L"long-name");
  // HasLine compares the whole line, so a 97th character or a stray byte before the bracket would
  // fail.
  EXPECT_TRUE(HasLine(log_, "[INFO] GPU monitor: NVML every 100 ms on " + std::string(96, 'N') + " (GPU 0 of 1)"))
      << Log();
}

TEST_F(GpuMonitorInGame, Refusals) {
  struct Case {
    const char* name;
    const char* built;  // placed in the system directory; null: none
    bool besideGame;    // the full DLL beside the game
    const wchar_t* scenario;
    const char* line;
  };
  const Case cases[] = {
      {"none anywhere", nullptr, false, nullptr,
       "[ERROR] GPU monitor not started: nvml.dll not found (not an NVIDIA driver?)"},
      {"only beside the game", nullptr, true, nullptr,
       "[ERROR] GPU monitor not started: nvml.dll not found (not an NVIDIA driver?)"},
      {"a function missing", TAMRISK_NVML_PARTIAL_DLL, false, nullptr,
       "[ERROR] GPU monitor not started: nvml.dll lacks the functions used"},
      {"no GPU", TAMRISK_NVML_DLL, false, L"no-gpu", "[ERROR] GPU monitor not started: NVML found no GPU"},
      {"init fails", TAMRISK_NVML_DLL, false, L"init-fails", "[ERROR] GPU monitor not started: NVML found no GPU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the DLL of the case before must go first; otherwise a case
    // that expects none would find it.
    DeleteFileW(SystemNvml().c_str());
    if (c.built) PlaceNvml(c.built, SystemNvml());
    // The complete DLL beside the game must still give "not found": only the one in the system
    // directory counts.
    if (c.besideGame) PlaceNvml(TAMRISK_NVML_DLL, game_.File(L"nvml.dll"));
    Run(c.scenario);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
    EXPECT_EQ(CountPrefix(log_, "[INFO]   GPU (NVML): "), 0u);
    // The thread report prints thread names, so a missing name shows that no monitor thread was
    // running when it was made.
    EXPECT_EQ(run_.output.find("Tamrisk GPU monitor"), std::string::npos);
    DeleteFileW(game_.File(L"nvml.dll").c_str());
  }
}

}  // namespace
}  // namespace tamrisk::testing
