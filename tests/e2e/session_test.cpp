// Session recordings inside the stand-in game: F11 and automatic recordings
// with the files they leave, the failure routes, save redirection, the F11
// thread's rules, LimitFPS and the install refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// "key=value" lines of a summary or a stand-in save; -1 when the key is missing.
double KeyValue(const std::string& text, const std::string& key) {
  // A key counts only at the start of a line: after a newline, or at the very first byte of the
  // text. So "x" cannot match the tail of a longer key that ends in x. For "clock" in
  // "standin-save 1\nclock=5\n" the newline is found at 14 and the key begins at 15.
  const size_t at = text.find("\n" + key + "=") != std::string::npos ? text.find("\n" + key + "=") + 1
                    : text.compare(0, key.size() + 1, key + "=") == 0 ? 0
                                                                       : std::string::npos;
  // strtod stops at the first character that cannot belong to a number, so the line end closes the
  // value. A value that is no number reads as 0, and a stored -1 looks the same as a missing key.
  return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + key.size() + 1, nullptr);
}

// Builds the seconds text of the "recording stopped" line from a tick count at 60 ticks a second:
// 600 becomes "10.0". Dividing by 60.0 rather than 60 keeps the fraction.
std::string FormatSeconds(size_t ticks) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", ticks / 60.0);
  return text;
}

class SessionInGame : public InGameTest {
 protected:
  // The path has no extension; tests add .sav, .input and the like. It keeps backslashes, as in
  // the "files" and "Session disabled" lines, while the lines about saving, loading and the input
  // file need ForwardSlashes(base).
  std::string Base(const char* name = "run1") const { return Narrow(game_.Path()) + "\\" + name; }
  void Run(const std::string& session, const std::wstring& arguments, const std::string& probe = "") {
    // The order matters: probe lines go before the [Session] header so that they belong to
    // [Probe]. Each string passed in has to end with a line break, or the text after it would join
    // its last line.
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + probe + "[Session]\r\n" + session,
            L"--startup-ms 300 " + arguments);
  }
  // A whole line of the game's own output.
  bool OutputLine(const std::string& line) const {
    // After a hit that is only part of a line the search goes on one character later, so a longer
    // line containing the text cannot hide a whole match further down.
    for (size_t at = run_.output.find(line); at != std::string::npos; at = run_.output.find(line, at + 1)) {
      const size_t end = at + line.size();
      if ((at == 0 || run_.output[at - 1] == '\n') && (end == run_.output.size() || run_.output[end] == '\r' ||
                                                         run_.output[end] == '\n'))
        return true;
    }
    return false;
  }
};

// Each row is a separate run of the game with one thing wrong, and the log must hold the row's
// exact error line.
TEST_F(SessionInGame, InstallRefusalsNameTheirReason) {
  struct Case {
    std::string session;
    std::wstring arguments;
    std::string line;
    // The default lets a row end after its log line; only the last row needs a [Probe] setting.
    std::string probe = "";
  };
  const std::string base = Base();
  // These settings are complete in themselves, so the rows using them are refused only because of
  // the patched byte or the probe setting.
  const std::string record = "Mode=record\r\nRecording=" + base + "\r\n";
  // The patched address may lie past the address in the message, which is the start of the
  // function: 0x39DAC5 is 5 bytes after 0x39DAC0, and 0x292517 is 23 bytes after 0x292500. These
  // rows show that the signature check reaches beyond the first byte.
  const Case cases[] = {
      {"Mode=record\r\n", L"", "[ERROR] Session disabled: [Session] Recording is not set"},
      {"Mode=playback\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: recording not found: " + base + ".sav / .input"},
      {"Mode=record\r\nRecordFromSave=1\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: RecordFromSave: " + base + ".sav not found"},
      {"Mode=record\r\nAutoRecordInput=W:0-1\r\nRecording=" + base + "\r\n", L"",
       "[ERROR] Session disabled: AutoRecordInput needs Mode = record and AutoLoad or RecordFromSave"},
      {record, L"--patch-byte 0x39DAC1=0x90",
       "[ERROR] Session disabled: cEngine::SetUpdatesPerSec signature mismatch at RVA 0x39DAC0"},
      {record, L"--patch-byte 0x39DAC5=0x00",
       "[ERROR] Session disabled: cEngine::SetUpdatesPerSec signature mismatch at RVA 0x39DAC0"},
      {record, L"--patch-byte 0x292517=0x01",
       "[ERROR] Session disabled: LoadGameFromFile signature mismatch at RVA 0x292500"},
      {record, L"--patch-byte 0x292500=0xC3",
       "[ERROR] Session disabled: LoadGameFromFile signature mismatch at RVA 0x292500"},
      {record, L"--patch-byte 0x29BEE0=0xC3",
       "[ERROR] Session disabled: SaveGameToFile signature mismatch at RVA 0x29BEE0"},
      {record, L"--patch-byte 0x077240=0xC3",
       "[ERROR] Session disabled: wstring assign signature mismatch at RVA 0x077240"},
      {record, L"", "[ERROR] Session needs the zone profiler and the engine state",
       "Zones=0\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Run(c.session, L"--seconds 0.5 " + c.arguments, c.probe);
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
  }
}


TEST_F(SessionInGame, F11RecordsWithAMarkerAndF11StopsWithFourConsistentFiles) {
  const std::string base = Base();
  // The first F11 starts the save and reload, F9 sets the marker, and the second F11 stops. The
  // recording is therefore shorter than the 3 seconds between the two F11 presses, as loading
  // comes out of that time.
  Run("Mode=record\r\nRecording=" + base + "\r\n",
      L"--window 1 --seconds 6 --load-ticks 20 --key F11@1.5 --key F9@3 --key F11@4.5");
  const std::string save = ForwardSlashes(base) + ".sav";
  const std::string input = ForwardSlashes(base) + ".input";
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: saved " + save + " and reloading it; recording starts when it is loaded"))
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: recording to " + input + " (F11 stops)")) << Log();
  // The game saved and loaded exactly the recording's path: both folder strings were empty.
  EXPECT_TRUE(OutputLine("standin: saved " + save)) << run_.output;
  EXPECT_TRUE(OutputLine("standin: loaded " + save)) << run_.output;

  // TrackSamples returns nothing for a wrong header or a partial last sample, so the size check
  // below also catches a malformed track. It has to be an ASSERT because the first and last
  // samples are read afterwards.
  const std::vector<Sample> samples = TrackSamples(game_.ReadFile(L"run1.track"));
  ASSERT_GT(samples.size(), 60u) << game_.ReadFile(L"run1.track").size();
  const size_t n = samples.size();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: recording stopped after " + std::to_string(n) + " ticks (" +
                                FormatSeconds(n) + " s at 60 Hz); files " + base + ".*"))
      << Log();
  const std::string saved = game_.ReadFile(L"run1.sav");
  EXPECT_FLOAT_EQ(samples[0].x, static_cast<float>(KeyValue(saved, "x")));  // recording starts at the saved pose
  // Ticks have to run 0, 1, 2 and so on without a gap or a repeat, and each sample needs a camera
  // pose that was really read.
  for (size_t i = 0; i < n; ++i) {
    ASSERT_EQ(samples[i].tick, static_cast<int32_t>(i));
    ASSERT_EQ(samples[i].poseRead, 1u);
    if (i > 0) {
      // The stand-in's camera walks 0.6 m/s along its heading: one step of 1 cm per tick.
      ASSERT_NEAR(std::hypot(samples[i].x - samples[i - 1].x, samples[i].z - samples[i - 1].z), 0.01, 1e-4) << i;
      ASSERT_GE(samples[i].marker, samples[i - 1].marker);
    }
  }
  // Together with the loop's rule that the marker never falls, a first value of 0 and a last value
  // of 1 mean that it rose exactly once, for the single F9 press.
  EXPECT_EQ(samples.front().marker, 0u);
  EXPECT_EQ(samples.back().marker, 1u);

  const std::string summary = game_.ReadFile(L"run1.session.txt");
  // KeyValue gives -1 for a missing key, so these comparisons fail as well when a line is absent
  // from the summary.
  EXPECT_EQ(KeyValue(summary, "ticks"), static_cast<double>(n)) << summary;
  EXPECT_EQ(KeyValue(summary, "rate"), 60) << summary;
  EXPECT_EQ(KeyValue(summary, "markers"), 1) << summary;
  EXPECT_EQ(KeyValue(summary, "stopped"), 1) << summary;
  // The engine's input recording: one 64-byte frame per recorded tick after a 16-byte header.
  const double frames = Field("recorded_frames");
  // The game's frame count may differ from the track by one tick. The file size is therefore
  // worked out from the game's own count: 180 frames would give 16 + 64 * 180 = 11536 bytes.
  EXPECT_NEAR(frames, static_cast<double>(n), 1) << run_.output;
  EXPECT_EQ(game_.ReadFile(L"run1.input").size(), 16 + 64 * static_cast<size_t>(frames));
  EXPECT_EQ(Field("quit"), -1);  // a person's session never quits the game
}

TEST_F(SessionInGame, AnAutomaticRecordingTakesExactlyItsSecondsAndQuitsTheGame) {
  // The starting save has a different name from the recording, so AutoLoad is tested apart from
  // the run1 files.
  game_.WriteFile(L"start.sav", kPreparedSave);
  // Another mod by the frame-rate unlocker's name: the summary notes it.
  ASSERT_TRUE(CopyFileW(game_.File(L"standin_dummy_mod.dll").c_str(), game_.File(L"Mossgate.asi").c_str(), FALSE));
  const std::string base = Base();
  const std::string start = Narrow(game_.Path()) + "\\start.sav";
  // The delays and the 10 seconds of recording add up to far less than the 60-second limit, which
  // is only there in case the session fails to quit.
  Run("Mode=record\r\nRecording=" + base + "\r\nAutoLoad=" + start +
          "\r\nStartDelaySeconds=0.5\r\nAutoRecordAfterSeconds=0.5\r\nAutoRecordSeconds=10\r\nExitDelaySeconds=0.5\r\n",
      L"--seconds 60 --load-ticks 20");
  EXPECT_TRUE(OutputLine("standin: loaded " + ForwardSlashes(start))) << run_.output;
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: recording stopped after 600 ticks (10.0 s at 60 Hz); files " + base + ".*"))
      << Log();
  // 24 header bytes plus 600 samples of 32 bytes make 19224, so not one tick more or less is
  // accepted.
  EXPECT_EQ(game_.ReadFile(L"run1.track").size(), 19224u);
  const std::string summary = game_.ReadFile(L"run1.session.txt");
  // One search string for both lines also fixes their order and the two decimals of the seconds.
  EXPECT_NE(summary.find("\nticks=600\nseconds=10.00\n"), std::string::npos) << summary;
  EXPECT_EQ(KeyValue(summary, "stopped"), 1);
  EXPECT_EQ(KeyValue(summary, "fpsunlock"), 1) << summary;
  // Expecting 0 rather than -1 shows that the line is written even when its value is zero.
  EXPECT_EQ(KeyValue(summary, "rilmont"), 0) << summary;
  // The game ended by the quit byte after the exit delay, and the window in progress was written first.
  EXPECT_NE(run_.output.find(" quit=byte "), std::string::npos) << run_.output;
  // Ending well before the 60-second limit shows that the session ended the game and the time
  // limit did not.
  EXPECT_LT(Field("seconds"), 30) << run_.output;
  const auto quitting = std::find(log_.begin(), log_.end(), "[INFO] Session: quitting the game (automatic recording done)");
  ASSERT_NE(quitting, log_.end()) << Log();
  // The search starts at the quitting line, so a "finished" report from before it does not count.
  EXPECT_TRUE(std::any_of(quitting, log_.end(), [](const std::string& line) {
    return line == "[INFO]   session record: finished";
  })) << Log();
}

TEST_F(SessionInGame, AFailedAutomaticRecordingQuitsAndLeavesThePreparedSaveAlone) {
  const std::string base = Base();
  // RecordFromSave needs a save at the recording's own path, which is also the file a mistaken
  // save would overwrite.
  game_.WriteFile(L"run1.sav", kPreparedSave);
  Run("Mode=record\r\nRecording=" + base +
          "\r\nRecordFromSave=1\r\nAutoRecordSeconds=5\r\nStartDelaySeconds=0\r\nStartTimeoutSeconds=10\r\n"
          "ExitDelaySeconds=0\r\n",
      L"--seconds 60 --refuse-loads 1");
  EXPECT_TRUE(HasLine(log_, "[ERROR] Session: the save handler never accepted " + ForwardSlashes(base) + ".sav"))
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: quitting the game (automatic recording failed)")) << Log();
  EXPECT_NE(run_.output.find(" quit=byte "), std::string::npos) << run_.output;
  // Both checks are needed: the game made no save at all, and the prepared file still has its
  // exact contents.
  EXPECT_EQ(Field("saves"), 0) << run_.output;
  EXPECT_EQ(game_.ReadFile(L"run1.sav"), kPreparedSave);
}

TEST_F(SessionInGame, F11CountsOnlyInTheGamesWindowOnceWhileHeldAndNotWithTheMenuOpen) {
  // F11 at 1.8 falls while the other window is up (0.8 to 2.2) and does nothing. F11 at 3 falls
  // while the menu is open (2.6 to 3.4) and only warns. The key held from 4 to 5.5 starts one
  // recording, and the press at 6.5 stops it. If a held key counted repeatedly, the counts below
  // would change.
  Run("Mode=record\r\nRecording=" + Base() + "\r\n",
      L"--window 1 --seconds 7.5 --key W@0.4 --other-window 0.8:2.2 --key F11@1.8 --menu-open 2.6:3.4 --key F11@3 "
      L"--key F11@4-5.5 --key F11@6.5");
  // Makes sure that the other window really appeared; without it the press at 1.8 would prove
  // nothing.
  EXPECT_GT(Field("other_window_ticks"), 0) << run_.output;
  EXPECT_EQ(CountContaining(log_, "[INFO] Session: saved "), 1u) << Log();
  EXPECT_TRUE(HasLine(log_, "[WARN] Session: cannot record while the game is paused (close the menu first)")) << Log();
  // One refusal in all: the press in the other window is ignored silently and not refused with a
  // warning.
  EXPECT_EQ(CountContaining(log_, "Session: cannot record"), 1u) << Log();
  EXPECT_EQ(CountContaining(log_, "[INFO] Session: recording stopped after "), 1u) << Log();
}

TEST_F(SessionInGame, RedirectedSavesAreCountedAndTheGamesNextSaveIsInItsOwnFolder) {
  // Redirected saves go to the temp folder, which is shared between runs, so the process ID keeps
  // two test processes from using the same file.
  const std::string name = "redirect-" + std::to_string(GetCurrentProcessId()) + ".sav";
  Run("Mode=record\r\nRecording=" + Base() + "\r\n",
      L"--seconds 2.5 --game-save 1:" + std::wstring(name.begin(), name.end()));
  // The 6 skips " temp=" itself. The folder is cut at the line end and "Tamrisk/saves/" is added
  // without a separator, so the printed path has to end with a slash.
  const std::string temp = run_.output.substr(run_.output.find(" temp=") + 6);
  const std::string redirected = ForwardSlashes(temp.substr(0, temp.find_first_of("\r\n"))) + "Tamrisk/saves/" + name;
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: game save redirected: " + name + " -> " + redirected)) << Log();
  EXPECT_TRUE(OutputLine("standin: saved " + redirected)) << run_.output;
  EXPECT_NE(FindLine(log_, "[INFO]   session record: idle, 1 game saves redirected"), "") << Log();
  // The file lies outside the game's folder, so the test removes it itself.
  DeleteFileA(redirected.c_str());

  // Without redirection, after the plugin's own save and reload, the game saves where it always does.
  Run("Mode=record\r\nRecording=" + Base() + "\r\nRedirectSaves=0\r\n",
      L"--window 1 --seconds 4 --key F11@1 --key F11@2 --game-save 3:own.sav");
  // Confirms that a full recording came before the save at 3 seconds; otherwise the next check
  // would not cover the state left by the plugin's own save and reload.
  EXPECT_EQ(CountContaining(log_, "[INFO] Session: recording stopped after "), 1u) << Log();
  EXPECT_TRUE(game_.Exists(L"saves\\own.sav")) << run_.output;
}

TEST_F(SessionInGame, AFailedInstallLeavesTheGamesSavesAlone) {
  // RedirectSaves is left at its default, under which the previous test sees a redirection. The
  // save stays in the game's folder here because the missing run1.sav made the install fail.
  Run("Mode=record\r\nRecording=" + Base() + "\r\nRecordFromSave=1\r\n", L"--seconds 2 --game-save 1:mine.sav");
  EXPECT_TRUE(HasLine(log_, "[ERROR] Session disabled: RecordFromSave: " + Base() + ".sav not found")) << Log();
  EXPECT_EQ(CountContaining(log_, "redirected"), 0u) << Log();
  EXPECT_TRUE(game_.Exists(L"saves\\mine.sav")) << run_.output;
}

TEST_F(SessionInGame, LimitFpsIsHeldForTheSessionAndRestoredAtQuit) {
  game_.WriteFile(L"run1.sav", kPreparedSave);
  // The game starts with LimitFPS at 1 and the session asks for off. The two flips act as
  // something else in the game changing the setting during the session.
  Run("Mode=record\r\nRecording=" + Base() +
          "\r\nRecordFromSave=1\r\nAutoRecordSeconds=3\r\nStartDelaySeconds=0\r\nExitDelaySeconds=0.5\r\nLimitFPS=off\r\n",
      L"--seconds 60 --limit-fps 1 --flip-limit-fps 1 --flip-limit-fps 2");
  EXPECT_TRUE(HasLine(log_, "[INFO] Session: LimitFPS 1 -> 0 for this session")) << Log();
  EXPECT_TRUE(HasLine(log_, "[WARN] Session: LimitFPS 1 -> 0 for this session (something changed it back)")) << Log();
  // Two flips but two lines in all, the first change and one warning, so the warning is not
  // repeated.
  EXPECT_EQ(CountContaining(log_, "LimitFPS 1 -> 0"), 2u) << Log();
  EXPECT_NE(run_.output.find(" quit=byte "), std::string::npos) << run_.output;
  // The value at the end is the game's original 1, not the 0 held during the session.
  EXPECT_EQ(Field("limit_fps"), 1) << run_.output;
}

}  // namespace
}  // namespace tamrisk::testing
