// The start-up sequence inside the stand-in game: host check, log rotation,
// banner and settings lines, and the INI switch.
#include <gtest/gtest.h>

#include "tests/e2e/game_folder.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

// The full line for a game folder without an INI file. It is compared as a whole, so a new
// setting, a changed default or a different order has to be entered here too. The pieces are
// joined as they stand, which is why each one but the last ends in a space.
const char kDefaultSettingsLine[] =
    "[INFO] Settings: Enabled=1 Zones=1 Newton=1 Jobs=1 Scripts=1 Sampler=0 SampleHz=2000 SampleScope=logic "
    "ReportIntervalSeconds=5 ZoneDepth=0 FrameTrace=0 Present=native LockStep=off RenderThread=0 Census=0 "
    "CensusVirtualCalls=1 CensusGl=1 CensusExclude=\"std::,Concurrency::,type_info\" Session=off NewtonThreads=0 "
    "NewtonSolverModel=-1 NewtonFrictionModel=-1 NewtonPlatform=-1 Steps=\"\" StepWindows=3";

TEST(Startup, AcceptsTheGameInAnyLetterCaseAndLogsBannerHostAndSettings) {
  // The names differ in letter case and in the "_nosteam" part, and both have to be accepted as
  // the game.
  for (const wchar_t* exeName : {L"AmnesiaTheBunker.EXE", L"amnesiathebunker_nosteam.exe"}) {
    SCOPED_TRACE(Narrow(exeName));
    GameFolder game;
    game.InstallGame(exeName);
    game.InstallPlugin();
    const GameRun run = game.Run();
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);

    const auto log = game.LogMessages();
    // An ASSERT, because the first three lines are read by index next.
    ASSERT_GE(log.size(), 3u);
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // changing process ID out.
    EXPECT_EQ(log[0].rfind("[INFO] Tamrisk 1.0.0 (ASI plugin), PID ", 0), 0u) << log[0];
    EXPECT_EQ(log[1], "[INFO] Host: " + Narrow(game.File(exeName)));
    EXPECT_EQ(log[2], kDefaultSettingsLine);
    EXPECT_NE(FindLine(log, "[INFO] TSC "), "");
    const std::string pe = FindLine(log, "[INFO] Host PE: machine=0x8664 timestamp=0x");
    // The two numbers depend on the executable, so only the length is compared: each has to be
    // written with eight hex digits, leading zeros included.
    EXPECT_EQ(pe.size(), std::string("[INFO] Host PE: machine=0x8664 timestamp=0x12345678 imageSize=0x12345678").size());
    EXPECT_NE(pe.find(" imageSize=0x"), std::string::npos) << pe;
  }
}

TEST(Startup, RefusesAnyOtherExecutableWithoutTouchingAFile) {
  GameFolder game;
  // The accepted name with one letter added, so a check of only the beginning of the name would
  // fail here.
  game.InstallGame(L"amnesiathebunkerx.exe");
  game.InstallPlugin();
  // Listed after both installs and before the run, so a file the plugin adds would raise the
  // count. Only the number of files is compared, not their contents.
  const auto before = game.ListFiles();
  const GameRun run = game.Run();
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_FALSE(game.Exists(L"Tamrisk.log"));
  EXPECT_EQ(game.ListFiles().size(), before.size());
}

TEST(Startup, DisabledByIniStopsAfterTheSettingsLine) {
  GameFolder game;
  game.InstallGame();
  game.InstallPlugin();
  game.WriteFile(L"Tamrisk.ini", "[General]\r\nEnabled = off\r\n");
  EXPECT_EQ(game.Run().exitCode, 0u);
  const auto log = game.LogMessages();
  // Exactly four lines: banner, host, settings and the reason for stopping. Any further start-up
  // work that logs something fails here.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].rfind("[INFO] Settings: Enabled=0 ", 0), 0u);
  EXPECT_EQ(log[3], "[INFO] Disabled by INI; no hooks installed");
}

TEST(Startup, SecondStartMovesTheFirstLogToPreviousLog) {
  GameFolder game;
  game.InstallGame();
  game.InstallPlugin();
  // An older previous log is already there, so moving the log has to replace an existing file.
  game.WriteFile(L"Tamrisk.previous.log", "an older log\r\n");
  game.WriteFile(L"Tamrisk.ini", "[General]\r\nEnabled=0\r\n");
  game.Run();
  // Has to be read between the two runs, since the second one moves this file away.
  const std::string first = game.ReadFile(L"Tamrisk.log");
  ASSERT_FALSE(first.empty());
  game.Run();
  EXPECT_EQ(game.ReadFile(L"Tamrisk.previous.log"), first);
  const std::string second = game.ReadFile(L"Tamrisk.log");
  EXPECT_NE(second, first);
  // The same number of lines shows that the second start began a new log and did not append to the
  // first.
  EXPECT_EQ(SplitCrLf(second).size(), SplitCrLf(first).size());
}

TEST(Startup, PluginWithoutExtensionInAFolderWithADotLogsBesideItsWholePath) {
  // With dots in the folder and none in the file name, cutting the path at its last dot would
  // leave "Bunker.v1" and lose both the rest of the folder and the file name.
  GameFolder game(L"Bunker.v1.2");
  game.InstallGame();
  game.InstallPlugin(L"Tamrisk");
  game.WriteFile(L"Tamrisk.ini", "[General]\r\nEnabled=0\r\n");
  // The file has no .asi extension, so the game is told by name to load it.
  const GameRun run = game.Run(L"--seconds 1 --load Tamrisk");
  EXPECT_NE(run.output.find(" plugins=1"), std::string::npos) << run.output;
  // The settings come from the whole path + ".ini" and the log goes to the whole path + ".log".
  EXPECT_TRUE(HasLine(game.LogMessages(), "[INFO] Disabled by INI; no hooks installed"));
}

// Two files of the plugin in one game: the first to start claims the process and
// installs; the other logs one line in its own log and installs nothing.
TEST(Startup, ASecondCopyInTheSameProcessStaysIdle) {
  struct Copy {
    const wchar_t* file;       // the second copy
    const wchar_t* arguments;  // how the game loads it
    const wchar_t* base;       // its files' names without suffix
  };
  // One copy is loaded along with the other .asi file and one through --load, so both ways of
  // getting a second copy into the process are covered.
  const Copy copies[] = {{L"Tamrisk2.asi", L"--seconds 2", L"Tamrisk2"},
                         {L"Tamrisk-copy.dll", L"--seconds 2 --load Tamrisk-copy.dll", L"Tamrisk-copy"}};
  for (const Copy& copy : copies) {
    SCOPED_TRACE(Narrow(copy.file));
    GameFolder game(L"two-copies");
    game.InstallGame();
    game.InstallPlugin(L"Tamrisk.asi");
    game.InstallPlugin(copy.file);
    // Both with the frame trace on: both would hook BeginZone and EndZone.
    const std::string ini = "[Probe]\r\nFrameTrace=1\r\nReportIntervalSeconds=1\r\n";
    const std::wstring base = copy.base;
    // Each copy reads the INI with its own base name, so both get the same settings and either one
    // could become active.
    game.WriteFile(L"Tamrisk.ini", ini);
    game.WriteFile(base + L".ini", ini);
    const GameRun run = game.Run(copy.arguments);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_NE(run.output.find(" plugins=2"), std::string::npos) << run.output;

    struct Log {
      std::wstring file, base;
      std::vector<std::string> messages;
    };
    Log logs[] = {{L"Tamrisk.asi", L"Tamrisk", game.LogMessages(L"Tamrisk.log")},
                  {copy.file, base, game.LogMessages(base + L".log")}};
    // Which copy starts first is not fixed, so the test takes the roles from the logs. If neither
    // went live, the second copy is taken as active and the next check fails.
    const bool firstIsActive = HasLine(logs[0].messages, "[INFO] Hooks live");
    const Log& active = logs[firstIsActive ? 0 : 1];
    const Log& idle = logs[firstIsActive ? 1 : 0];
    EXPECT_TRUE(HasLine(active.messages, "[INFO] Hooks live"));
    EXPECT_TRUE(HasLine(active.messages, "[INFO] Frame trace installed (marker key F9)"));
    const std::string frames = FindLine(active.messages, "[INFO] [W1 ");
    EXPECT_NE(frames, "");
    // The leading space matters: " 0.0 frames/s" does not match "60.0 frames/s", only a rate of
    // exactly zero.
    EXPECT_EQ(frames.find(" 0.0 frames/s"), std::string::npos) << frames;

    // The idle copy still writes its banner, host and settings lines, and the warning is the
    // fourth and last. The ASSERT protects the index below.
    ASSERT_EQ(idle.messages.size(), 4u);
    EXPECT_EQ(idle.messages[3], "[WARN] Tamrisk is already active in this process; this copy (" +
                                    Narrow(game.File(idle.file)) + ") stays idle");
    // Only the active copy may write a zone report; a report from the idle one would mean that it
    // had installed hooks too.
    EXPECT_FALSE(game.Exists(idle.base + L".zones.csv"));
    EXPECT_TRUE(game.Exists(active.base + L".zones.csv"));
  }
}

// Another mod keeps switching the protection of the BeginZone and EndZone pages
// while the plugin installs: the hooks go live and work, run after run (or the
// enable fails with its line); the game never crashes.
TEST(Startup, HooksGoLiveWhileAnotherModTogglesThePageProtection) {
  GameFolder game;
  game.InstallGame();
  game.InstallPlugin();
  game.WriteFile(L"Tamrisk.ini", "[Probe]\r\nFrameTrace=1\r\nReportIntervalSeconds=1\r\n");
  // The outcome depends on how the two mods' timing falls, so the start is repeated six times.
  // Each run begins a new log, so the lines read below belong to that run alone.
  for (int run = 0; run < 6; ++run) {
    SCOPED_TRACE(run);
    const GameRun result = game.Run(L"--seconds 2.5 --toggle-protection 1");
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0u) << result.output;
    const auto log = game.LogMessages();
    // Either outcome passes, but not silence: live hooks have to count frames, and a failed enable
    // has to name its MinHook error.
    if (HasLine(log, "[INFO] Hooks live")) {
      const std::string window = FindLine(log, "[INFO] [W1 ");
      EXPECT_NE(window, "");
      EXPECT_EQ(window.find(" 0.0 frames/s"), std::string::npos) << window;
    } else {
      EXPECT_NE(FindLine(log, "[ERROR] MH_EnableHook(all) failed: MH_ERROR_"), "");
    }
  }
}

TEST(Startup, LogHeldExclusivelyByAnotherProgramLeavesTheGameRunning) {
  GameFolder game;
  game.InstallGame();
  game.InstallPlugin();
  game.WriteFile(L"Tamrisk.log", "held\r\n");
  // Share mode 0 keeps every other program from opening, renaming or deleting the file while the
  // handle is open, so the plugin can neither write its log nor move the old one.
  HANDLE held = CreateFileW(game.File(L"Tamrisk.log").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const GameRun run = game.Run();
  // Has to come before the file is read back, because the exclusive handle would shut out the
  // test's own read as well.
  CloseHandle(held);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_EQ(game.ReadFile(L"Tamrisk.log"), "held\r\n");
  EXPECT_FALSE(game.Exists(L"Tamrisk.previous.log"));
}

}  // namespace
}  // namespace tamrisk::testing
