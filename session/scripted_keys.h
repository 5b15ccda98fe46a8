#pragma once
// Scripted input of an automatic recording ([Session] AutoRecordInput): keys
// pressed and released at fixed times of the recording by pushing SDL keyboard
// events into the game's queue, so that the engine's input recorder takes them
// as typed. The parse, the key table, the timing and the event layout live
// here; the SDL calls are behind KeyEventSink.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_controller.h"

namespace tamrisk {

// One key AutoRecordInput can name, with its SDL codes.
struct ScriptedKeyName {
  std::wstring_view name;  // "a" to "z", "space", "lctrl", "lshift"
  int32_t scancode;
  int32_t keycode;
  uint16_t modifiers;  // sent with the key-down event
};

// The key of that exact name (lower case only); null when there is none.
const ScriptedKeyName* FindScriptedKey(std::wstring_view name);

// One item key:from-to; down is whether the last event sent was a key-down.
struct KeyInterval {
  int32_t scancode = 0;
  int32_t keycode = 0;
  uint16_t modifiers = 0;
  double from = 0;  // seconds of recording
  double to = 0;
  bool down = false;
};

// Appends one interval per item of text to intervals. On the first bad item
// it returns false with the reason; the items before it stay appended.
bool ParseAutoRecordInput(std::wstring_view text, std::vector<KeyInterval>& intervals, std::wstring& reason);

// The SDL2 keyboard event (SDL_KeyboardEvent inside the 56-byte SDL_Event).
constexpr size_t kSdlEventSize = 56;
using SdlEventBytes = std::array<uint8_t, kSdlEventSize>;
constexpr uint32_t kSdlKeyDown = 0x300;
constexpr uint32_t kSdlKeyUp = 0x301;

// Zeroed, then type, timestamp, window id, state, scancode (16), keycode (20)
// and, on a key-down only, the interval's modifiers (24).
SdlEventBytes BuildKeyEvent(const KeyInterval& key, bool down, uint32_t timestamp, uint32_t windowId);

// Where the events go: SDL's queue in the game, a list in tests.
class KeyEventSink {
 public:
  virtual ~KeyEventSink() = default;
  virtual uint32_t Timestamp() = 0;  // SDL_GetTicks
  virtual uint32_t WindowId() = 0;   // of the game's window; 0 when none is known
  virtual void Push(const SdlEventBytes& event) = 0;
};

// The end of the recorded tick in seconds: (tick + 1) / rate, divided rather
// than multiplied by 1 / rate so that a tick ending on an interval's end
// compares equal to it; 0 when the rate is 0 or below.
double ScriptedKeyTime(int32_t tick, int32_t rate);

// A key is wanted down while not stopping and from <= time < to; each change
// pushes one event. Stopping releases every key that is down.
void UpdateScriptedKeys(std::vector<KeyInterval>& intervals, int32_t tick, int32_t rate, bool stopping,
                        KeyEventSink& sink);

// The controller's seam: the intervals of a session, pushed through a sink.
class ScriptedKeyPlayer : public ScriptedKeys {
 public:
  ScriptedKeyPlayer(std::vector<KeyInterval>& intervals, KeyEventSink& sink) : intervals_(intervals), sink_(sink) {}
  void Update(int32_t tick, int32_t rate, bool stopping) override {
    UpdateScriptedKeys(intervals_, tick, rate, stopping, sink_);
  }

 private:
  std::vector<KeyInterval>& intervals_;
  KeyEventSink& sink_;
};

#if defined(_WIN32)
// Session installation: parses text into the process's interval list and finds
// SDL_PushEvent, SDL_GetWindowID and SDL_GetTicks in the loaded SDL2.dll.
bool PrepareScriptedKeys(std::wstring_view text, std::wstring& reason);
// The seam for the controller once PrepareScriptedKeys succeeded; null before.
ScriptedKeys* SessionScriptedKeys();
#endif

}  // namespace tamrisk
