// The stand-in's save handler, input recorder and session-related options,
// driven from inside the game by the session probe plugin (on the main
// thread, once per tick) or by the options alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "standin/engine/input_recorder.h"
#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"
#include "tests/support/win_files.h"

namespace standin_test {
namespace {

void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(folder + L"\\" + name);
      else DeleteFileW((folder + L"\\" + name).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(folder.c_str());
}

using tamrisk::testing::Narrow;
using tamrisk::testing::ReadFileBytes;

// The rest of the first output line that starts with prefix; empty when none.
std::string LineAfter(const std::string& output, const std::string& prefix) {
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return {};
  const size_t begin = at + prefix.size();
  return output.substr(begin, output.find_first_of("\r\n", begin) - begin);
}

// A game folder of its own with the session probe installed as an ASI plugin.
class SessionGame : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = tamrisk::testing::MakeTempFolder(L"standin-session-test");
    ASSERT_TRUE(tamrisk::testing::FileExists(folder_));
    Copy(GameExe(), L"amnesiathebunker.exe");
    Copy(GameDir() + L"/SDL2.dll", L"SDL2.dll");
    Copy(GameDir() + L"/glew32.dll", L"glew32.dll");
    SetEnvironmentVariableW(L"STANDIN_PROBE_SAVE", File(L"probe.sav").c_str());
    SetEnvironmentVariableW(L"STANDIN_PROBE_INPUT", File(L"probe.input").c_str());
  }
  void TearDown() override {
    for (const wchar_t* name :
         {L"STANDIN_SESSION_PROBE", L"STANDIN_PROBE_SAVE", L"STANDIN_PROBE_INPUT", L"STANDIN_PROBE_FRAMES", L"STANDIN_PROBE_HOOK"})
      SetEnvironmentVariableW(name, nullptr);
    RemoveTree(folder_);
  }
  void Copy(const std::wstring& from, const std::wstring& name) {
    ASSERT_TRUE(CopyFileW(from.c_str(), File(name).c_str(), FALSE)) << "copy failed, error " << GetLastError();
  }
  std::wstring File(const std::wstring& name) const { return folder_ + L"\\" + name; }

  // Runs the game with the probe's scenario.
  GameRun RunScenario(const wchar_t* scenario, std::vector<std::wstring> args) {
    Copy(L"" STANDIN_SESSION_PROBE_PLUGIN, L"probe.asi");
    SetEnvironmentVariableW(L"STANDIN_SESSION_PROBE", scenario);
    return Run(std::move(args));
  }
  GameRun Run(std::vector<std::wstring> args) {
    GameRun run = RunGame(File(L"amnesiathebunker.exe"), args);
    EXPECT_TRUE(run.finished) << run.output;
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    EXPECT_FALSE(run.summary.empty()) << run.output;
    return run;
  }

  std::wstring folder_;
};

// The numbers of a "probe: WHAT clock=... pitch=..." line.
std::string Pose(const GameRun& run, const std::string& what) { return LineAfter(run.output, "probe: " + what + " "); }

// A load that ends with the save folder string (992) as it was when the save
// was written finds the save and sets the camera and the clock back exactly,
// also with the sites hooked inline; putting 992 back before the load ends,
// or never emptying the game's folder (984) around the call, sends the load
// to a file that is not there.
TEST_F(SessionGame, ALoadReadsTheSaveFromTheFolderStringsAsTheyAreAtItsEnd) {
  struct Case {
    const wchar_t* scenario;
    bool hooked;
    bool found;
    std::string wrongPrefix;  // failed loads: what stands before the save's path
  };
  const std::wstring gameFolder = File(L"");
  const Case table[] = {
      {L"roundtrip", false, true, ""},
      {L"roundtrip", true, true, ""},
      {L"early-992", false, false, "saves\\"},
      {L"kept-984", false, false, Narrow(gameFolder)},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(Narrow(c.scenario) + (c.hooked ? " hooked" : ""));
    DeleteFileW(File(L"probe.sav").c_str());
    SetEnvironmentVariableW(L"STANDIN_PROBE_HOOK", c.hooked ? L"1" : nullptr);
    const GameRun run = RunScenario(c.scenario, {L"--frames", L"100", L"--load-ticks", L"10"});
    EXPECT_EQ(LineAfter(run.output, "probe: save returned "), "1");
    EXPECT_NE(LineAfter(run.output, "probe: load state "), "0") << "the load was accepted";
    EXPECT_EQ(ReadFileBytes(File(L"probe.sav")).rfind("standin-save 1\n", 0), 0u) << "written where the path says";
    EXPECT_NE(run.output.find("standin: saved " + Narrow(File(L"probe.sav"))), std::string::npos);
    EXPECT_EQ(run.Count("saves"), 1);
    const std::string saved = Pose(run, "saved"), before = Pose(run, "before load"), after = Pose(run, "after load");
    ASSERT_FALSE(saved.empty() || before.empty() || after.empty()) << run.output;
    EXPECT_NE(saved, before) << "the world moved on between the save and the load";
    if (c.hooked) {
      EXPECT_EQ(LineAfter(run.output, "probe: hooks "), "MH_OK");
      // Five each around the save and the load: two strings emptied, the path, two put back.
      EXPECT_EQ(LineAfter(run.output, "probe: hooked calls "), "assign 10 save 1 load 1 rate 0");
    }
    if (c.found) {
      EXPECT_EQ(after, saved) << "pose and clock back where they were saved";
      EXPECT_EQ(run.Count("loads"), 1);
      EXPECT_EQ(run.Count("failed_loads"), 0);
    } else {
      EXPECT_NE(after, saved) << "nothing was loaded";
      EXPECT_EQ(run.Count("loads"), 0);
      EXPECT_EQ(run.Count("failed_loads"), 1);
      EXPECT_EQ(LineAfter(run.output, "standin: load failed, cannot read "), c.wrongPrefix + Narrow(File(L"probe.sav")));
    }
  }
}

TEST_F(SessionGame, RefusedLoadsLeaveTheLoadStateIdle) {
  const GameRun run = RunScenario(L"roundtrip", {L"--frames", L"60", L"--refuse-loads", L"1"});
  EXPECT_EQ(LineAfter(run.output, "probe: load state "), "0");
  EXPECT_EQ(run.Count("refused_loads"), 1);
  EXPECT_EQ(run.Count("loads"), 0);
}

// A load armed with 1362 starts the recorder on the file named at 1368 when
// it ends; slot 12 stops it, or it stops by itself (stop-after), or it never
// starts (never). Each tick in between is one frame of the file.
TEST_F(SessionGame, ALoadArmedForRecordingRecordsOneFramePerTickUntilSlot12) {
  struct Case {
    const wchar_t* recorder;
    long long frames;         // frames in the file; -1: no file
    const char* probeLine;
  };
  const Case table[] = {
      {L"normal", 25, "probe: stopped the recorder after 25 ticks; byte 53 is 0"},
      {L"stop-after:6", 6, "probe: the recorder stopped by itself"},
      {L"never", -1, nullptr},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(Narrow(c.recorder));
    DeleteFileW(File(L"probe.input").c_str());
    SetEnvironmentVariableW(L"STANDIN_PROBE_FRAMES", L"25");
    const GameRun run = RunScenario(L"record", {L"--frames", L"120", L"--load-ticks", L"5", L"--recorder", c.recorder});
    EXPECT_EQ(run.Count("loads"), 1);
    const std::string file = ReadFileBytes(File(L"probe.input"));
    if (c.frames < 0) {
      EXPECT_TRUE(file.empty());
      EXPECT_EQ(run.Count("recorded_frames"), 0);
      continue;
    }
    EXPECT_NE(run.output.find(c.probeLine), std::string::npos) << run.output;
    EXPECT_EQ(run.Count("recorded_frames"), c.frames);
    ASSERT_EQ(file.size(), sizeof(standin::InputFileHeader) + c.frames * sizeof(standin::InputFrame));
    standin::InputFileHeader header;
    std::memcpy(&header, file.data(), sizeof header);
    EXPECT_EQ(std::string(header.magic, 8), "STINPUT1");
    EXPECT_EQ(header.version, 1u);
    EXPECT_EQ(header.frameSize, sizeof(standin::InputFrame));
    std::vector<standin::InputFrame> frames(static_cast<size_t>(c.frames));
    std::memcpy(frames.data(), file.data() + sizeof header, frames.size() * sizeof(standin::InputFrame));
    for (size_t i = 0; i < frames.size(); ++i) {
      EXPECT_EQ(frames[i].frame, i);
      if (i == 0) continue;
      EXPECT_EQ(frames[i].tick, frames[i - 1].tick + 1) << "one frame per tick";
      EXPECT_GE(frames[i].gameClock, frames[i - 1].gameClock);
    }
    EXPECT_GT(frames.back().gameClock, frames.front().gameClock) << "the game ran on while it recorded";
  }
}

// cEngine::SetUpdatesPerSec through its site changes the timer the loop runs
// on and, from the next tick, the engine's step.
TEST_F(SessionGame, SetUpdatesPerSecThroughItsSiteChangesTheRunningRate) {
  for (const bool hooked : {false, true}) {
    SCOPED_TRACE(hooked ? "hooked" : "as built");
    SetEnvironmentVariableW(L"STANDIN_PROBE_HOOK", hooked ? L"1" : nullptr);
    const GameRun run = RunScenario(L"rate", {L"--frames", L"40", L"--rate", L"60", L"--pass-limit", L"2"});
    EXPECT_EQ(run.Count("rate"), 120);
    EXPECT_EQ(run.Count("pass_limit"), 4) << "120 / divisor 30";
    EXPECT_EQ(LineAfter(run.output, "probe: engine step "), "0.00833333377");
    if (hooked) {
      EXPECT_EQ(LineAfter(run.output, "probe: hooked calls "), "assign 0 save 0 load 0 rate 1");
    }
  }
}

TEST_F(SessionGame, TheQuitByteEndsTheRun) {
  const GameRun run = RunScenario(L"quit", {L"--seconds", L"60"});
  EXPECT_EQ(run.summary.at("quit"), "byte");
  EXPECT_GE(run.Count("ticks"), 20);
  const GameRun timed = Run({L"--seconds", L"0.2"});
  EXPECT_EQ(timed.summary.at("quit"), "time");
  const GameRun counted = Run({L"--frames", L"3"});
  EXPECT_EQ(counted.summary.at("quit"), "frames");
}

TEST_F(SessionGame, SummaryEndsWithTheTemporaryFolder) {
  const GameRun run = Run({L"--frames", L"2"});
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  EXPECT_EQ(LineAfter(run.output, " temp="), Narrow(std::wstring(temp, length)));
}

// The game's own save (through the SaveGameToFile site) lands in its save folder.
TEST_F(SessionGame, GameSavesGoToItsOwnSaveFolder) {
  const GameRun run = Run({L"--frames", L"30", L"--game-save", L"0.1:quick.sav"});
  EXPECT_EQ(run.Count("saves"), 1);
  const std::wstring path = File(L"saves\\quick.sav");
  EXPECT_EQ(LineAfter(run.output, "standin: saved "), Narrow(path));
  EXPECT_EQ(ReadFileBytes(path).rfind("standin-save 1\n", 0), 0u);
}

TEST_F(SessionGame, MenuAndLimitFpsFollowTheirSchedules) {
  const GameRun run =
      RunScenario(L"watch", {L"--frames", L"60", L"--rate", L"60", L"--menu-open", L"0.3:0.5", L"--flip-limit-fps", L"0.6"});
  std::vector<std::string> changes;
  for (size_t at = run.output.find("probe: tick "); at != std::string::npos; at = run.output.find("probe: tick ", at + 1)) {
    const std::string line = run.output.substr(at, run.output.find_first_of("\r\n", at) - at);
    changes.push_back(line.substr(line.find(" paused")));
  }
  EXPECT_EQ(changes, (std::vector<std::string>{" paused 0 limit_fps 1", " paused 1 limit_fps 1", " paused 0 limit_fps 1",
                                               " paused 0 limit_fps 0"}))
      << run.output;
}

// Another mod's DLL under the names the session's summary looks for is loaded
// like any plugin.
TEST_F(SessionGame, TheDummyModLoadsUnderEitherName) {
  for (const wchar_t* name : {L"Mossgate.asi", L"Rilmont.asi"}) {
    SCOPED_TRACE(Narrow(name));
    Copy(GameDir() + L"/standin_dummy_mod.dll", name);
    const GameRun run = Run({L"--frames", L"2"});
    EXPECT_EQ(run.Count("plugins"), 1);
    DeleteFileW(File(name).c_str());
  }
}

// With a real window (needs Xvfb): keys sent to the window arrive as SDL key
// events; another program's window in front takes the focus from the game
// while it is up.
TEST_F(SessionGame, KeysReachTheGameAndAnotherWindowTakesTheFocus) {
  const GameRun keys = Run({L"--window", L"1", L"--seconds", L"1.2", L"--key", L"W@0.3", L"--key", L"SPACE@0.6-0.8"});
  EXPECT_EQ(keys.Count("key_events"), 4);
  EXPECT_EQ(keys.Count("unfocused_ticks"), 0);

  const GameRun covered = Run({L"--window", L"1", L"--seconds", L"2", L"--other-window", L"0.3:1.2"});
  EXPECT_GT(covered.Count("other_window_ticks"), 0) << "GetForegroundWindow named the other process's window";
  EXPECT_EQ(covered.Count("unfocused_ticks"), covered.Count("other_window_ticks"));
  EXPECT_LT(covered.Count("other_window_ticks"), covered.Count("ticks")) << "the focus came back";
}

}  // namespace
}  // namespace standin_test
