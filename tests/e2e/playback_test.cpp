// Playbacks inside the stand-in game: a recording made there played back
// exactly, a camera that leaves it, the tick rate matched to the recording's or
// refused, a stalled playback, and long ticks that take the recorded input of
// the game time they cover.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/in_game_test.h"
#include "tests/e2e/session_files.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

// Text, because it is pasted into the ini. kRecordedTicks depends on it, 3 * 60 = 180, so the two
// change together; the 120 Hz recording below has 3 * 120 = 360 frames instead.
constexpr char kRecordingSeconds[] = "3";
constexpr int kRecordedTicks = 180;  // 3 s at 60 Hz

// A test calls Record first and Play after it: both use the same base path, and the recording
// stays in the fixture's game folder between the two runs.
class PlaybackInGame : public InGameTest {
 protected:
  PlaybackInGame() { game_.WriteFile(L"start.sav", kPreparedSave); }
  // A base without extension: the log names the recording with .input added, and the tests read
  // the samples from run1.track.
  std::string Base() const { return Narrow(game_.Path()) + "\\run1"; }

  // The ini text passed in has to open its own section, because it follows the [Probe] keys.
  void RunWith(const std::string& ini, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + ini, L"--startup-ms 300 " + arguments);
  }
  // An automatic recording of the prepared save, with scripted keys.
  void Record(const std::wstring& arguments = L"", const std::string& keys = "w:1-2,d:1.5-2.5,space:0.5-0.8") {
    // The scripted keys all end by 2.5, within the 3 seconds recorded, and w and d overlap so that
    // two keys are held at once.
    RunWith("[Session]\r\nMode=record\r\nRecording=" + Base() + "\r\nAutoLoad=" + Narrow(game_.Path()) +
                "\\start.sav\r\nStartDelaySeconds=0.5\r\nAutoRecordAfterSeconds=0.5\r\nAutoRecordSeconds=" +
                kRecordingSeconds + "\r\nAutoRecordInput=" + keys + "\r\nExitDelaySeconds=0.5\r\n",
            L"--seconds 60 --load-ticks 20 " + arguments);
    // The log writes the path with forward slashes while Base() uses backslashes, hence the
    // conversion.
    ASSERT_TRUE(HasLine(log_, "[INFO] Session: recording to " + ForwardSlashes(Base()) + ".input (F11 stops)"))
        << Log();
  }
  // The session text is appended while [Session] is still open, so it holds bare keys such as
  // ForceRate; the text in more comes last and starts its own section.
  void Play(const std::wstring& arguments = L"", const std::string& session = "", const std::string& more = "") {
    RunWith("[Session]\r\nMode=playback\r\nRecording=" + Base() +
                "\r\nStartDelaySeconds=0.5\r\nExitDelaySeconds=0.5\r\n" + session + more,
            L"--seconds 60 --load-ticks 20 " + arguments);
  }
  // Empty when no playback finished, which the stalled playback's test relies on.
  std::string FinishedLine() const { return FindLine(log_, "[INFO] Session: playback finished after "); }
};

TEST_F(PlaybackInGame, ARecordingPlaysBackOnTheSamePathWithItsMarkers) {
  Record(L"--window 1 --key F9@2.4");
  const std::vector<Sample> recorded = TrackSamples(game_.ReadFile(L"run1.track"));
  ASSERT_EQ(recorded.size(), static_cast<size_t>(kRecordedTicks));
  // The marker raised by F9 stays set to the last sample, so looking at the end of the track is
  // enough.
  ASSERT_EQ(recorded.back().marker, 1u) << "F9 during the recording";

  Play();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: playback started: 180 frames at 60 Hz (recorded at 60 Hz)")) << Log();
  // Compared as a whole line, so any added remark, such as one on merged input, would fail too.
  EXPECT_EQ(FinishedLine(),
            "[INFO] Session: playback finished after 180 ticks; camera vs recording: max 0.000 m, mean 0.0000 m "
            "over 180 ticks, first divergence at tick -1")
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Marker 1 (recording)")) << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: quitting the game (playback done)")) << Log();
  EXPECT_EQ(SummaryField(run_, "played_frames"), kRecordedTicks) << run_.output;
  // The playback's own track holds the recorded samples, byte for byte.
  const std::vector<Sample> played = TrackSamples(game_.ReadFile(L"Tamrisk.session.track"));
  // The loop indexes recorded by the length of played, so the sizes must be equal before it
  // starts.
  ASSERT_EQ(played.size(), recorded.size());
  for (size_t i = 0; i < played.size(); ++i)
    ASSERT_EQ(std::memcmp(&played[i], &recorded[i], sizeof(Sample)), 0) << "sample " << i;
  // A camera that stood still would make the comparison above pass for any input.
  EXPECT_NE(recorded.front().x, recorded.back().x) << "the camera moved";
}

TEST_F(PlaybackInGame, ACameraThatLeavesTheRecordingIsNamedAtItsTick) {
  Record();
  Play(L"--drift-at-frame 100");
  EXPECT_TRUE(HasLine(log_, "[WARN] Session: camera diverged from the recording at tick 100 by 1.000 m")) << Log();
  // One metre off from tick 100 to tick 179 is 80 ticks of 180, and 80 / 180 = 0.4444 m on
  // average.
  EXPECT_NE(FinishedLine().find("max 1.000 m, mean 0.4444 m over 180 ticks, first divergence at tick 100"),
            std::string::npos)
      << Log();
  EXPECT_NE(CountContaining(log_, "(diverged at tick 100)"), 0u) << Log();
}

TEST_F(PlaybackInGame, TheTickRateIsMatchedToTheRecordingOrTheMismatchIsNamed) {
  Record(L"--rate 120 --pass-limit 4");
  struct Case {
    std::string session;
    bool mossgate;
    std::wstring arguments;
    std::string line;
  };
  // The first case may change the rate freely. The second finds another mod's file and only names
  // the mismatch, the third overrides that with ForceRate=always, and in the last the rate is
  // pinned, so the change does not take hold.
  const Case cases[] = {
      {"", false, L"", "[INFO] Session: tick rate 60 -> 120 Hz (divisor 30) to match the recording"},
      {"", true, L"",
       "[ERROR] Session: recording made at 120 Hz, the game runs at 60 Hz: set the frame-rate mod to 120 Hz or play a "
       "recording resampled to 60 Hz"},
      {"ForceRate=always\r\n", true, L"", "[INFO] Session: tick rate 60 -> 120 Hz (divisor 30) to match the recording"},
      {"", false, L"--pin-rate 60",
       "[ERROR] Session: the tick rate stays at 60 Hz but the recording needs 120 Hz (another mod sets the rate)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // The cases share one game folder, so the other mod's file has to be removed again for those
    // without it. On the first pass there is nothing to delete, and the result is ignored.
    if (c.mossgate)
      ASSERT_TRUE(CopyFileW(game_.File(L"standin_dummy_mod.dll").c_str(), game_.File(L"Mossgate.asi").c_str(), FALSE));
    else
      DeleteFileW(game_.File(L"Mossgate.asi").c_str());
    Play(L"--rate 60 " + c.arguments, c.session);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
    // The expected line decides the rest: an [INFO] line means that the rates were matched and the
    // playback runs, an [ERROR] line that the game quits.
    if (c.line.find("[INFO]") == 0) {
      // Loaded only once the game ran at 120 Hz; played to the end at that rate.
      const auto rateLine = std::find(log_.begin(), log_.end(), c.line);
      const auto loading = std::find_if(log_.begin(), log_.end(),
                                        [](const std::string& line) { return line.find("Session: loading ") != std::string::npos; });
      // Positions in the log stand for time: the rate line has to come before the save is loaded,
      // or the first ticks would run at 60 Hz.
      EXPECT_LT(rateLine - log_.begin(), loading - log_.begin()) << Log();
      EXPECT_TRUE(HasLine(log_, "[INFO] Session: playback started: 360 frames at 120 Hz (recorded at 120 Hz)"))
          << Log();
      EXPECT_NE(FinishedLine().find("max 0.000 m"), std::string::npos) << Log();
    } else {
      EXPECT_TRUE(HasLine(log_, "[INFO] Session: quitting the game (playback failed)")) << Log();
      // The mismatch is found before the save is loaded, not after a playback at the wrong rate.
      EXPECT_EQ(SummaryField(run_, "loads"), 0) << run_.output;
    }
  }
}

TEST_F(PlaybackInGame, AnUnknownBeginInputUpdateLeavesTheInputFollowingTicks) {
  Record();
  // The byte lies 6 into the function at 0x5ECAB0. FollowGameTime=on asks for the merge outright,
  // so the warning shows a refusal and not a default.
  Play(L"--patch-byte 0x5ECAB6=0x90", "FollowGameTime=on\r\n");
  EXPECT_TRUE(HasLine(log_,
                      "[WARN] Session: BeginInputUpdate signature mismatch at RVA 0x5ECAB0; the input follows ticks"))
      << Log();
  // The playback goes on without the merge, and its finished line does not claim it.
  EXPECT_EQ(FinishedLine(),
            "[INFO] Session: playback finished after 180 ticks; camera vs recording: max 0.000 m, mean 0.0000 m "
            "over 180 ticks, first divergence at tick -1")
      << Log();
}

TEST_F(PlaybackInGame, AMenuOpenedDuringPlaybackStallsItAndTheGameQuits) {
  Record();
  Play(L"--menu-open 1.6:60");
  const std::string stalled = FindLine(log_, "[ERROR] Session: playback stalled at frame ");
  // The frame number is left open because it depends on when the menu opened; the total, the 10
  // seconds and the paused flag are fixed.
  EXPECT_NE(stalled.find(" of 180 for 10 s (recorder paused flag 1)"), std::string::npos) << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: quitting the game (playback failed)")) << Log();
  EXPECT_EQ(FinishedLine(), "") << Log();
}

TEST_F(PlaybackInGame, SlowFramesUnderVariableLockStepTakeTheRecordedInputOfTheirGameTime) {
  Record(L"", "w:0.5-2.5,a:1-1.2");
  // A tick of 40 ms against a recorded step of 16.7 ms covers about 2.4 recorded frames, and stays
  // below the 100 ms limit on a step.
  Play(L"--tick-us 40000", "", "[LockStep]\r\nMode=variable\r\nMaxStepMs=100\r\n");
  EXPECT_TRUE(HasLine(log_,
                      "[INFO] Session: playback input follows game time: a tick longer than the recording's step takes "
                      "the recorded frames of the time it covers"))
      << Log();
  const std::string finished = FinishedLine();
  ASSERT_NE(finished, "") << Log();
  const size_t merged = finished.find("; input followed game time (");
  ASSERT_NE(merged, std::string::npos) << finished;
  // 28 is the length of the searched text "; input followed game time (", so the parse starts at
  // the digit after the parenthesis. Changing that text means changing this number.
  const long framesMerged = std::strtol(finished.c_str() + merged + 28, nullptr, 10);
  // 180 frames of 16.7 ms fill about 75 ticks of 40 ms, which leaves some 105 merged; 30 is a
  // loose lower bound.
  EXPECT_GT(framesMerged, 30) << finished;
  EXPECT_NE(finished.find(" recorded frames merged into longer ticks)"), std::string::npos) << finished;
  EXPECT_NE(CountContaining(log_, " merged into longer ticks: input by game time)"), 0u) << Log();
  // Fewer, longer ticks walk the same path: the camera stays with the recording.
  EXPECT_NE(finished.find("first divergence at tick -1"), std::string::npos) << finished;
  // Each recorded frame either has a tick of its own or is merged into one, so the two counts add
  // up to 180 with none lost or used twice.
  EXPECT_EQ(SummaryField(run_, "played_frames") + framesMerged, kRecordedTicks) << run_.output;
}

}  // namespace
}  // namespace tamrisk::testing
