// The session's state machine over a fake game: recordings started by F11 and
// by themselves, the failure routes, the save-folder strings around the
// plugin's saves and loads, save redirection and the LimitFPS override.
#include <gtest/gtest.h>

#include "core/log_format.h"
#include "session/session_controller.h"
#include "tests/session/fake_session_host.h"

namespace tamrisk::testing {
namespace {

using namespace session_field;

constexpr wchar_t kSavePath[] = L"C:/bench/run1.sav";

// An F11 recording setup with short waits. The fake game runs at 60 ticks a second, so the one
// second delays are 60 ticks and the start timeout is 600.
SessionConfig RecordConfig() {
  SessionConfig config;
  config.mode = kSessionRecord;
  config.recording = L"C:\\bench\\run1";
  config.startDelaySeconds = 1;
  config.exitDelaySeconds = 1;
  config.startTimeoutSeconds = 10;
  config.autoRecordAfterSeconds = 1;
  return config;
}

// Playback, AutoLoad and recording from a save load something by themselves and start by waiting
// for the menu; a plain F11 session starts idle. The ?: binds weaker than ||, so the whole chain
// is its condition.
int32_t FirstState(const SessionConfig& c) {
  return c.mode == kSessionPlayback || !c.autoLoad.empty() || c.recordFromSave ? kStateWaitMenu : kStateIdle;
}

struct Session {
  explicit Session(const SessionConfig& c)
      : config(c), controller(game, config, DeriveSessionPaths(config, L"C:\\Temp\\")) {
    controller.Activate(FirstState(config));
  }
  void Tick() { game.Tick(controller); }
  void TickFor(double seconds) { game.TickFor(controller, seconds); }
  // Runs until the state is reached or the limit has passed: 0.5 s allows 30 ticks, the default
  // 1800. A state already reached costs no tick. ASSERT_EQ leaves only this helper, so the calling
  // test goes on after a failure.
  void TickUntil(int32_t state, double limitSeconds = 30) {
    for (int i = 0; i < limitSeconds * 60 && controller.State() != state; ++i) Tick();
    ASSERT_EQ(controller.State(), state) << game.LogText();
  }

  // The order matters: members are built as declared, and the controller is built from game and
  // config, so it has to come last.
  FakeSessionHost game;
  SessionConfig config;
  SessionController controller;
};

TEST(SessionRecordTest, F11SavesReloadsRecordsAndStops) {
  Session s(RecordConfig());
  s.TickFor(0.5);
  EXPECT_EQ(s.controller.State(), kStateIdle);
  EXPECT_TRUE(s.game.saves.empty());

  s.controller.RequestF11();
  s.Tick();
  ASSERT_EQ(s.controller.State(), kStateRecordRequested) << s.game.LogText();
  // The save and the load use the path exactly: both folder strings were empty.
  ASSERT_EQ(s.game.saves.size(), 1u);
  // The fake game puts its folder and the save folder in front of a name (C:\Game\saves\slot1.sav
  // in the pass-through test below), so either one left in place would show up in this path.
  EXPECT_EQ(s.game.saves[0].file, kSavePath);
  EXPECT_EQ(s.game.saves[0].flag, 0);
  EXPECT_EQ(s.game.String(s.game.game, kGameFolder), L"C:\\Game\\");  // put back right after the call
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"");           // kept empty until the load ends
  EXPECT_EQ(s.game.armFlagsAtLoadCall, std::vector<uint16_t>{0});  // armed only after the load started
  EXPECT_TRUE(s.game.Logged(kInfo, L"saved C:/bench/run1.sav and reloading it; recording starts when it is loaded"));

  s.TickUntil(kStateRecording);
  EXPECT_EQ(s.game.loadedFiles, std::vector<std::wstring>{kSavePath});
  // Files the game opens get forward slashes; the track, which the plugin writes itself, keeps the
  // slashes of config.recording.
  EXPECT_EQ(s.game.recorderFile, L"C:/bench/run1.input");
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
  EXPECT_EQ(s.game.tracksCreated, std::vector<std::wstring>{L"C:\\bench\\run1.track"});
  // One summary is written as the recording starts and a second one when it stops.
  ASSERT_EQ(s.game.summaries.size(), 1u);
  EXPECT_FALSE(s.game.summaries[0].stopped);
  EXPECT_TRUE(s.game.Logged(kInfo, L"recording to C:/bench/run1.input (F11 stops)"));

  s.game.marker = 3;
  s.TickFor(1);
  s.controller.RequestF11();
  s.Tick();
  EXPECT_EQ(s.controller.State(), kStateIdle);
  EXPECT_EQ(s.game.stopRecordingCalls, 1);
  // The count is taken from the samples, because the ticks at both ends add to the 60 of the
  // TickFor above. The sample ticks must run 0, 1, 2 and so on without a gap.
  const int ticks = static_cast<int>(s.game.samples.size());
  ASSERT_GT(ticks, 60);
  for (int i = 0; i < ticks; ++i) ASSERT_EQ(s.game.samples[i].tick, i);
  EXPECT_EQ(s.game.samples.back().marker, 3u);
  EXPECT_EQ(s.game.flushes, ticks);  // every sample is on disk before the next tick
  EXPECT_EQ(s.game.closes, 1);
  ASSERT_EQ(s.game.summaries.size(), 2u);
  EXPECT_EQ(s.game.summaries[1].ticks, static_cast<uint32_t>(ticks));
  EXPECT_TRUE(s.game.summaries[1].stopped);
  EXPECT_EQ(s.game.sessionTick, -1);
  EXPECT_EQ(s.game.CountLogged(L"recording stopped after " + std::to_wstring(ticks) + L" ticks"), 1u);
  EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineQuit), 0);  // F11 sessions never quit
}

TEST(SessionRecordTest, F11DuringTheLoadDoesNotStopTheRecordingAtItsFirstTick) {
  Session s(RecordConfig());
  s.controller.RequestF11();
  s.Tick();
  ASSERT_EQ(s.controller.State(), kStateRecordRequested);
  // The press has to be dropped, not kept: one still waiting when the load ends would be taken as
  // a stop.
  s.controller.RequestF11();  // pressed again while loading
  s.TickUntil(kStateRecording);
  s.TickFor(0.5);
  EXPECT_EQ(s.controller.State(), kStateRecording);
  EXPECT_EQ(s.game.stopRecordingCalls, 0);
}

TEST(SessionRecordTest, F11IsRefusedWhileTheGameCannotRecord) {
  struct Case {
    const char* name;
    void (*prepare)(FakeSessionHost&);
    const wchar_t* warning;
  };
  const Case cases[] = {
      {"menu open", [](FakeSessionHost& g) { g.SetField<uint8_t>(g.debug, kDebugPaused, 1); },
       L"cannot record while the game is paused (close the menu first)"},
      {"recording", [](FakeSessionHost& g) { g.SetField<uint8_t>(g.input, kInputRecording, 1); },
       L"cannot record now (busy: recording, playing or loading)"},
      {"loading", [](FakeSessionHost& g) { g.SetField<int32_t>(g.save, kSaveLoadState, 2); },
       L"cannot record now (busy: recording, playing or loading)"},
      {"no objects", [](FakeSessionHost& g) { g.objectsReady = false; },
       L"cannot record yet (engine objects not ready)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new session, because the prepared state would otherwise still block the
    // next one.
    Session s(RecordConfig());
    c.prepare(s.game);
    s.controller.RequestF11();
    s.Tick();
    EXPECT_EQ(s.controller.State(), kStateIdle);
    EXPECT_TRUE(s.game.Logged(kWarn, c.warning)) << s.game.LogText();
    // The refusal has to come before the save is written and before the save folder string is
    // emptied.
    EXPECT_TRUE(s.game.saves.empty());
    EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
  }
}

TEST(SessionRecordTest, RefusedReloadRestoresTheSaveFolderAndStaysIdle) {
  Session s(RecordConfig());
  s.game.refuseLoads = true;
  s.controller.RequestF11();
  s.Tick();
  EXPECT_EQ(s.controller.State(), kStateIdle);
  EXPECT_TRUE(s.game.Logged(kWarn, L"the save handler refused to reload C:/bench/run1.sav"));
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
  EXPECT_EQ(s.game.String(s.game.game, kGameFolder), L"C:\\Game\\");
  // Neither the flag nor the input file name may stay set, or a later load could start a recording
  // nobody asked for.
  EXPECT_EQ(s.game.Field<uint16_t>(s.game.debug, kDebugRecordAtLoad), 0);
  EXPECT_EQ(s.game.String(s.game.debug, kDebugInputFile), L"");
}

TEST(SessionRecordTest, AutoLoadRecordsExactlyTheSecondsAskedForAndQuits) {
  SessionConfig config = RecordConfig();
  config.autoLoad = L"C:\\saves\\start.sav";
  config.autoRecordSeconds = 10;
  Session s(config);
  // 54 ticks, short of the 60 of the start delay.
  s.TickFor(0.9);
  EXPECT_EQ(s.game.loadCalls, 0);  // the start delay
  s.TickUntil(kStateAutoLoading);
  EXPECT_TRUE(s.game.Logged(kInfo, L"loading C:/saves/start.sav for an automatic recording"));
  // The first load only brings up the game. After autoRecordAfterSeconds the controller saves to
  // kSavePath and reloads that, as an F11 press would, which is why two files are loaded.
  s.TickUntil(kStateIdle);
  s.TickUntil(kStateRecording, 3);
  EXPECT_EQ(s.game.loadedFiles, (std::vector<std::wstring>{L"C:/saves/start.sav", kSavePath}));
  s.TickUntil(kStateFinished, 12);
  // The stop falls on an exact tick count: 10 s at 60 ticks a second, ticks 0 to 599.
  EXPECT_EQ(s.game.samples.size(), 600u);
  EXPECT_EQ(s.game.summaries.back().ticks, 600u);
  EXPECT_TRUE(s.game.Logged(kInfo, L"recording stopped after 600 ticks (10.0 s at 60 Hz); files C:\\bench\\run1.*"));

  s.TickFor(0.9);
  EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineQuit), 0);  // the exit delay
  s.TickUntil(kStateExiting, 0.5);
  EXPECT_TRUE(s.game.Logged(kInfo, L"quitting the game (automatic recording done)"));
  EXPECT_TRUE(s.game.renderThreadStopped);
  EXPECT_EQ(s.game.reportFlushes, 1);
  EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineQuit), 1);
  s.TickFor(1);
  EXPECT_EQ(s.game.reportFlushes, 1);  // "exiting" is final
}

TEST(SessionRecordTest, FailuresOfAutomaticSessionsQuitAndNeverWriteThePreparedSave) {
  struct Case {
    const char* name;
    bool recordFromSave;
    double autoRecordSeconds;
    const wchar_t* autoLoad;
    // A timed session ends in kStateFailed and quits the game. With autoRecordSeconds 0 the
    // session belongs to F11, so it falls back to idle and the game keeps running.
    int32_t endState;
    const wchar_t* failure;
  };
  const Case cases[] = {
      {"from save, timed", true, 10, L"", kStateFailed, L"the save handler never accepted C:/bench/run1.sav"},
      {"from save, F11 stops", true, 0, L"", kStateIdle, L"the save handler never accepted C:/bench/run1.sav"},
      {"auto load", false, 10, L"C:\\s.sav", kStateFailed, L"could not load C:/s.sav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionConfig config = RecordConfig();
    config.recordFromSave = c.recordFromSave;
    config.autoRecordSeconds = c.autoRecordSeconds;
    config.autoLoad = c.autoLoad;
    Session s(config);
    s.game.refuseLoads = true;
    s.TickFor(9.5);
    EXPECT_EQ(s.controller.State(), kStateWaitMenu);
    // Retried at most every 2 s from the end of the start delay: at 1, 3, 5, 7 and 9 s.
    EXPECT_EQ(s.game.loadCalls, 5);
    // The start timeout of 10 s counts from activation, not from the end of the start delay: at
    // 9.5 s the session is still trying, at 10.5 s it has given up.
    s.TickFor(1);
    EXPECT_EQ(s.controller.State(), c.endState);
    EXPECT_TRUE(s.game.Logged(kError, c.failure)) << s.game.LogText();
    // Longer than both the one second exit delay and autoRecordAfterSeconds, so a late quit or a
    // late save would show up here.
    s.TickFor(5);
    EXPECT_TRUE(s.game.saves.empty());  // nothing saves over the prepared .sav
    EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineQuit), c.endState == kStateFailed ? 1 : 0);
    if (c.endState == kStateFailed) {
      EXPECT_TRUE(s.game.Logged(kInfo, L"quitting the game (automatic recording failed)"));
    }
    EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
  }
}

TEST(SessionRecordTest, RecordFromSaveLoadsTheRecordingsSaveAndArmsTheRecorderAfterTheLoadStarted) {
  SessionConfig config = RecordConfig();
  config.recordFromSave = true;
  config.autoRecordSeconds = 1;
  Session s(config);
  s.TickUntil(kStateRecordRequested);
  EXPECT_TRUE(s.game.Logged(kInfo, L"loading C:/bench/run1.sav; recording starts when it is loaded"));
  EXPECT_EQ(s.game.armFlagsAtLoadCall, std::vector<uint16_t>{0});
  // Two one-byte flags read as a single 16 bit value: recording arms 0x0001, playback arms 0x0100,
  // as the playback test shows.
  EXPECT_EQ(s.game.Field<uint16_t>(s.game.debug, kDebugRecordAtLoad), 0x0001);
  s.TickUntil(kStateFinished, 3);
  EXPECT_TRUE(s.game.saves.empty());
  EXPECT_EQ(s.game.samples.size(), 60u);
}

TEST(SessionRecordTest, TheEngineStoppingItsRecorderEndsTheRecordingWithoutTheStopCall) {
  Session s(RecordConfig());
  s.controller.RequestF11();
  s.TickUntil(kStateRecording);
  s.TickFor(0.25);
  s.game.SetField<uint8_t>(s.game.input, kInputRecording, 0);
  // This tick finds the recorder's flag cleared while the controller is still recording. The
  // engine has already stopped, so the stop call is left out, but the track is closed and the
  // final summary written as for a normal stop.
  s.Tick();
  EXPECT_EQ(s.controller.State(), kStateIdle);
  EXPECT_TRUE(s.game.Logged(kWarn, L"the engine stopped recording by itself"));
  EXPECT_EQ(s.game.stopRecordingCalls, 0);
  EXPECT_TRUE(s.game.summaries.back().stopped);
  EXPECT_EQ(s.game.closes, 1);
}

TEST(SessionRecordTest, StartTimeoutsFailTheRecording) {
  Session s(RecordConfig());
  s.game.loadTicks = 11 * 60;  // the recorder never comes up within the timeout
  s.controller.RequestF11();
  s.Tick();
  // 10.5 s is past the 10 s timeout but before the 11 s load would end, so only the timeout can
  // have ended the wait.
  s.TickFor(10.5);
  EXPECT_EQ(s.controller.State(), kStateIdle);
  EXPECT_TRUE(s.game.Logged(kError, L"recording did not start after the reload"));
}

TEST(SessionRecordTest, ProgressLinesAreRateLimitedAndOnlyWrittenWhenChanged) {
  Session s(RecordConfig());
  // Keeps the load running through the whole test, which takes 1 + 60 + 2 + 18 = 81 of these 120
  // ticks.
  s.game.loadTicks = 120;
  s.controller.RequestF11();
  s.Tick();
  s.TickFor(1);
  const std::wstring first =
      L"load: state 3 busy 0 steps 0/0/0 waits 0/0; debug paused 0 armed 0 pending 1/0; .?AVcLuxMapHandler@@ +AA 0 "
      L"+AC 0";
  EXPECT_EQ(s.game.CountLogged(L"load: "), 1u) << s.game.LogText();
  EXPECT_TRUE(s.game.Logged(kInfo, first));
  s.game.SetField<uint8_t>(s.game.progress, kProgressByteAA, 7);
  s.Tick();
  s.Tick();
  s.TickFor(0.3);
  // The 0.3 s give the rate limit time to pass. The changed value is then written once, and
  // nothing changes after that.
  EXPECT_EQ(s.game.CountLogged(L"load: "), 2u);
  EXPECT_EQ(s.game.CountLogged(L"load: state 3 busy 0 steps 0/0/0 waits 0/0; debug paused 0 armed 0 pending 1/0; "
                               L".?AVcLuxMapHandler@@ +AA 7 +AC 0"),
            1u);
}

TEST(SessionRedirectTest, GameSavesGoToTheTemporaryFolderAndTheStringsComeBack) {
  Session s(RecordConfig());
  HostStringObject path;
  s.game.SetString(path.Address(), 0, L"slot1.sav");
  s.controller.OnGameSave(s.game.save, path.Address(), 1);
  ASSERT_EQ(s.game.saves.size(), 1u);
  EXPECT_EQ(s.game.saves[0].file, L"C:/Temp/Tamrisk/saves/slot1.sav");
  EXPECT_EQ(s.game.saves[0].flag, 1);
  EXPECT_TRUE(s.game.Logged(kInfo, L"game save redirected: slot1.sav -> C:/Temp/Tamrisk/saves/slot1.sav"));
  EXPECT_EQ(s.controller.SavesRedirected(), 1u);
  EXPECT_EQ(s.game.String(s.game.game, kGameFolder), L"C:\\Game\\");
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
  s.Tick();
  EXPECT_EQ(s.game.status.savesRedirected, 1u);

  // A path with folders keeps only its file name.
  s.game.SetString(path.Address(), 0, L"D:\\x/y\\slot2.sav");
  s.controller.OnGameSave(s.game.save, path.Address(), 0);
  EXPECT_EQ(s.game.saves.back().file, L"C:/Temp/Tamrisk/saves/slot2.sav");
}

TEST(SessionRedirectTest, SavesPassThroughUnchangedWhenTheSessionIsNotActive) {
  FakeSessionHost game;
  SessionConfig config = RecordConfig();
  // Built without the Session helper, which would call Activate. Until that call a save goes
  // through with its folders in place and is not counted.
  SessionController controller(game, config, DeriveSessionPaths(config, L"C:\\Temp\\"));
  HostStringObject path;
  game.SetString(path.Address(), 0, L"slot1.sav");
  EXPECT_EQ(controller.OnGameSave(game.save, path.Address(), 0), 1u);  // an install that failed
  ASSERT_EQ(game.saves.size(), 1u);
  EXPECT_EQ(game.saves[0].file, L"C:\\Game\\saves\\slot1.sav");
  EXPECT_EQ(controller.SavesRedirected(), 0u);
}

TEST(SessionRedirectTest, ASaveDuringThePluginsLoadLeavesTheSaveFolderEmptyUntilTheLoadEnds) {
  Session s(RecordConfig());
  s.controller.RequestF11();
  s.Tick();
  HostStringObject path;
  s.game.SetString(path.Address(), 0, L"auto.sav");
  s.controller.OnGameSave(s.game.save, path.Address(), 0);
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"");
  s.TickUntil(kStateRecording);
  EXPECT_EQ(s.game.loadedFiles, std::vector<std::wstring>{kSavePath});
  EXPECT_EQ(s.game.String(s.game.save, kSaveFolder), L"saves\\");
}

TEST(SessionLimitFpsTest, CorrectsLogsTwiceAndRestoresAtQuit) {
  SessionConfig config = RecordConfig();
  config.limitFps = 0;
  // These two settings make the session finish by itself, so the quit at the end is reached
  // without F11.
  config.recordFromSave = true;
  config.autoRecordSeconds = 1;
  Session s(config);
  s.Tick();
  EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineLimitFps), 0);
  EXPECT_TRUE(s.game.Logged(kInfo, L"LimitFPS 1 -> 0 for this session"));
  // Each change is corrected, but only the first one is logged: the line from the start and one
  // warning make the two counted below.
  for (int flip = 0; flip < 2; ++flip) {
    s.game.SetField<uint8_t>(s.game.engine, kEngineLimitFps, 1);
    s.Tick();
    EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineLimitFps), 0);
  }
  EXPECT_TRUE(s.game.Logged(kWarn, L"LimitFPS 1 -> 0 for this session (something changed it back)"));
  EXPECT_EQ(s.game.CountLogged(L"LimitFPS"), 2u);
  s.TickUntil(kStateExiting);
  EXPECT_EQ(s.game.Field<uint8_t>(s.game.engine, kEngineLimitFps), 1);
}

TEST(SessionPlaybackTest, LoadsWithPlaybackArmedAndQuitsWhenTheEngineHasPlayed) {
  SessionConfig config = RecordConfig();
  config.mode = kSessionPlayback;
  Session s(config);
  // A leftover value, put there to show that arming the playback overwrites the pointer.
  s.game.SetField<uint64_t>(s.game.debug, kDebugPlaybackPointer, 0xABC);
  s.TickUntil(kStatePlaybackRequested);
  EXPECT_TRUE(s.game.Logged(
      kInfo, L"loading C:/bench/run1.sav; playback of C:/bench/run1.input starts when it is loaded"));
  EXPECT_EQ(s.game.armFlagsAtLoadCall, std::vector<uint16_t>{0});
  EXPECT_EQ(s.game.Field<uint16_t>(s.game.debug, kDebugRecordAtLoad), 0x0100);
  EXPECT_EQ(s.game.Field<uint64_t>(s.game.debug, kDebugPlaybackPointer), 0u);  // no object at game + 192
  s.TickUntil(kStatePlaying);
  s.game.SetField<uint64_t>(s.game.input, kInputFramesRemaining, 40);
  s.game.SetField<int32_t>(s.game.input, kInputFrameCount, 100);
  s.Tick();
  EXPECT_EQ(s.game.status.framesTotal, 100);
  EXPECT_EQ(s.game.status.framesRemaining, 40);
  // The cleared flag tells the controller that the engine has finished playing. The one second
  // exit delay then fits within the 2 s allowed.
  s.game.SetField<uint8_t>(s.game.input, kInputPlaying, 0);
  s.TickUntil(kStateExiting, 2);
  EXPECT_TRUE(s.game.Logged(kInfo, L"quitting the game (playback done)"));
}

TEST(SessionPlaybackTest, AFailedPlaybackQuitsAfterTheExitDelay) {
  SessionConfig config = RecordConfig();
  config.mode = kSessionPlayback;
  Session s(config);
  s.game.refuseLoads = true;
  // The start timeout of 10 s fits within these 12 s. The quit follows one second later, and the
  // 1.1 s allowed below leave 6 ticks to spare.
  s.TickUntil(kStateFailed, 12);
  EXPECT_TRUE(s.game.Logged(kError, L"the save handler never accepted C:/bench/run1.sav"));
  EXPECT_EQ(s.game.Field<uint16_t>(s.game.debug, kDebugRecordAtLoad), 0);
  s.TickUntil(kStateExiting, 1.1);
  EXPECT_TRUE(s.game.Logged(kInfo, L"quitting the game (playback failed)"));
}

TEST(SessionReportLineTest, NamesEveryPartThatApplies) {
  SessionStatus s;
  s.mode = 1;
  s.state = kStateIdle;
  // A fresh status has nothing else to report, so only mode and state appear.
  EXPECT_EQ(SessionReportLine(s), L"  session record: idle");
  s.mode = 2;
  s.state = kStatePlaying;
  s.tick = 12;
  s.framesTotal = 100;
  s.framesRemaining = 40;
  s.framesMerged = 3;
  // The mean is distanceSum over comparedTicks, 1.0 / 4 = 0.2500, and the frames played are the
  // total less the remaining ones, 100 - 40 = 60.
  s.comparedTicks = 4;
  s.maxDistance = 0.5;
  s.distanceSum = 1.0;
  s.firstDivergence = 2;
  s.savesRedirected = 2;
  EXPECT_EQ(SessionReportLine(s),
            L"  session playback: playing, tick 12, frames 60 of 100 played (3 merged into longer ticks: input by "
            L"game time), camera vs recording max 0.500 m mean 0.2500 m over 4 ticks (diverged at tick 2), 2 game "
            L"saves redirected");
  // 42 is not a known state and prints as "?". framesRemaining, the distances and firstDivergence
  // keep their values, because their parts of the line depend on framesTotal and comparedTicks,
  // which become 0.
  s.state = 42;
  s.tick = -1;
  s.framesTotal = 0;
  s.framesMerged = 0;
  s.comparedTicks = 0;
  s.savesRedirected = 0;
  EXPECT_EQ(SessionReportLine(s), L"  session playback: ?");
}

TEST(SessionPathsTest, GameFilesUseForwardSlashesThePluginsOwnTheBaseAsWritten) {
  SessionConfig config = RecordConfig();
  config.autoLoad = L"D:\\saves\\a.sav";
  const SessionPaths p = DeriveSessionPaths(config, L"C:\\Users\\me\\Temp\\");
  EXPECT_EQ(p.save, L"C:/bench/run1.sav");
  EXPECT_EQ(p.input, L"C:/bench/run1.input");
  EXPECT_EQ(p.track, L"C:\\bench\\run1.track");
  EXPECT_EQ(p.summary, L"C:\\bench\\run1.session.txt");
  EXPECT_EQ(p.autoLoad, L"D:/saves/a.sav");
  // The folder has no closing slash; the redirected saves above show one added between it and the
  // file name.
  EXPECT_EQ(p.redirectFolder, L"C:/Users/me/Temp/Tamrisk/saves");
}

}  // namespace
}  // namespace tamrisk::testing
