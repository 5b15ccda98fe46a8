// Scripted input and the focus override inside the stand-in game: keys pushed
// at set times of an automatic recording land in the engine's own input
// recording, refused key lists disable the session, and sessions without a
// person keep the game's input running when its window is put away.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/in_game_test.h"
#include "tests/e2e/session_files.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

// The stand-in's input recording: a 16-byte header, then 64-byte frames.
struct InputFrame {
  uint32_t frame;
  uint8_t focused;
  uint8_t keyEvents;
  uint16_t keysHeld;  // bit 0 W, bit 4 space
  int32_t scancode, keycode;  // the frame's first key event
  uint16_t modifiers;
  uint8_t down, repeat;
};

std::vector<InputFrame> InputFrames(const std::string& bytes) {
  std::vector<InputFrame> frames;
  if (bytes.size() < 16 || bytes.compare(0, 8, "STINPUT1") != 0) return frames;
  for (size_t at = 16; at + 64 <= bytes.size(); at += 64) {
    InputFrame f{};
    const char* p = bytes.data() + at;
    std::memcpy(&f.frame, p, 4);
    f.focused = static_cast<uint8_t>(p[16]);
    f.keyEvents = static_cast<uint8_t>(p[17]);
    std::memcpy(&f.keysHeld, p + 18, 2);
    std::memcpy(&f.scancode, p + 20, 4);
    std::memcpy(&f.keycode, p + 24, 4);
    std::memcpy(&f.modifiers, p + 28, 2);
    f.down = static_cast<uint8_t>(p[30]);
    f.repeat = static_cast<uint8_t>(p[31]);
    frames.push_back(f);
  }
  return frames;
}

constexpr uint16_t kHeldW = 1u << 0;
constexpr uint16_t kHeldSpace = 1u << 4;

class ScriptedInputInGame : public InGameTest {
 protected:
  ScriptedInputInGame() { game_.WriteFile(L"start.sav", kPreparedSave); }
  std::string Base() const { return Narrow(game_.Path()) + "\\run1"; }
  std::string Start() const { return Narrow(game_.Path()) + "\\start.sav"; }
  void Run(const std::string& session, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n[Session]\r\n" + session, L"--startup-ms 300 " + arguments);
  }
};

TEST_F(ScriptedInputInGame, PushedKeysAreInTheEnginesRecordingAndTheStopReleasesThem) {
  // The window is put away before the recording: the override keeps the input running.
  Run("Mode=record\r\nRecording=" + Base() + "\r\nAutoLoad=" + Start() +
          "\r\nStartDelaySeconds=0.5\r\nAutoRecordAfterSeconds=0.5\r\nAutoRecordSeconds=2.55\r\nExitDelaySeconds=0.5\r\n"
          "AutoRecordInput=w:1-3,space:2.5-2.6\r\n",
      L"--seconds 60 --load-ticks 20 --unfocus-at 0.2");
  // The stop comes at the end of the tick that ends at 2.55 s.
  ASSERT_TRUE(HasLine(log_, "[INFO] Session: recording stopped after 153 ticks (2.5 s at 60 Hz); files " + Base() +
                                ".*"))
      << Log();
  const std::vector<InputFrame> frames = InputFrames(game_.ReadFile(L"run1.input"));
  ASSERT_EQ(frames.size(), 153u) << run_.output;
  // A key pushed at the end of session tick N is polled by the next tick: frame N + 1.
  for (const InputFrame& f : frames) {
    SCOPED_TRACE("frame " + std::to_string(f.frame));
    ASSERT_EQ(f.focused, 1);
    const uint16_t held = (f.frame >= 60 ? kHeldW : 0) | (f.frame >= 150 ? kHeldSpace : 0);
    ASSERT_EQ(f.keysHeld, held);
    ASSERT_EQ(f.keyEvents, f.frame == 60 || f.frame == 150 ? 1 : 0);
  }
  const InputFrame& w = frames[60];
  EXPECT_EQ(w.scancode, 26);
  EXPECT_EQ(w.keycode, 'w');
  EXPECT_EQ(w.down, 1);
  EXPECT_EQ(w.repeat, 0);
  EXPECT_EQ(frames[150].scancode, 44);
  EXPECT_EQ(frames[150].keycode, ' ');
  EXPECT_EQ(frames[150].modifiers, 0);
  // Both keys were down when the recording stopped; their releases reach the game after it.
  EXPECT_EQ(Field("key_events"), 4) << run_.output;
  EXPECT_EQ(Field("unfocused_ticks"), 0) << run_.output;
  EXPECT_NE(run_.output.find(" quit=byte "), std::string::npos) << run_.output;
}

TEST_F(ScriptedInputInGame, ARefusedKeyListDisablesTheSession) {
  struct Case {
    std::string input;
    std::wstring arguments;
    std::string reason;
  };
  const Case cases[] = {
      {"W:1-2", L"", "AutoRecordInput: unknown key \"W\" (letters, space, lctrl, lshift)"},
      {"w:1-2,a:3-3", L"", "AutoRecordInput: empty interval in \"a:3-3\""},
      {"w 1-2", L"", "AutoRecordInput: expected key:from-to, got \"w 1-2\""},
      {"w:1-2", L"--drop-export SDL_PushEvent", "AutoRecordInput: SDL2.dll exports not found"},
      {"w:1-2", L"--drop-export SDL_GetTicks", "AutoRecordInput: SDL2.dll exports not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Run("Mode=record\r\nRecording=" + Base() + "\r\nAutoLoad=" + Start() + "\r\nAutoRecordInput=" + c.input + "\r\n",
        L"--seconds 0.5 " + c.arguments);
    EXPECT_TRUE(HasLine(log_, "[ERROR] Session disabled: " + c.reason)) << Log();
  }
}

TEST_F(ScriptedInputInGame, SessionsWithoutAPersonKeepTheInputRunningWhenTheWindowIsPutAway) {
  game_.WriteFile(L"run1.sav", kPreparedSave);
  game_.WriteFile(L"run1.input", "STINPUT1");
  struct Case {
    const char* name;
    std::string session;  // empty: no session
    bool paused;
  };
  const std::string record = "Mode=record\r\nRecording=" + Base() + "\r\n";
  const Case cases[] = {
      {"no session", "", true},
      {"recording by F11", record, true},
      {"automatic recording after a load", record + "AutoLoad=" + Start() + "\r\nAutoRecordAfterSeconds=60\r\n", false},
      {"recording from a save that stops by itself", record + "RecordFromSave=1\r\nAutoRecordSeconds=60\r\n", false},
      {"playback", "Mode=playback\r\nRecording=" + Base() + "\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run(c.session.empty() ? "Mode=off\r\n" : c.session, L"--seconds 1.5 --unfocus-at 0.5");
    EXPECT_EQ(CountContaining(log_, "Session disabled"), 0u) << Log();
    const double ticks = Field("ticks"), paused = Field("unfocused_ticks");
    ASSERT_GT(ticks, 60) << run_.output;
    if (c.paused) {
      // From 0.5 s to the end of the run, about 60 ticks.
      EXPECT_GT(paused, 30) << run_.output;
      EXPECT_LT(paused, ticks) << run_.output;
    } else {
      EXPECT_EQ(paused, 0) << run_.output;
    }
  }
}

}  // namespace
}  // namespace tamrisk::testing
