#pragma once
// The engine's input recorder (in hpl::cLowLevelInputSDL): armed by the debug
// handler for the next load, it starts when that load ends and writes one
// frame per tick while the low-level input's byte 53 is set, until its
// vtable slot 12 stops it.
//
// File: a 16-byte header ("STINPUT1", u32 version 1, u32 frame size 64), then
// one 64-byte frame per tick, little-endian (InputFrame).
#include <cstdint>
#include <string>

#include "standin/engine/engine_objects.h"

namespace standin {

inline constexpr char kInputRecordingMagic[8] = {'S', 'T', 'I', 'N', 'P', 'U', 'T', '1'};

struct InputFileHeader {
  char magic[8];
  std::uint32_t version;            // 1
  std::uint32_t frameSize;          // sizeof(InputFrame)
};

// One SDL key event of the tick.
struct RecordedKey {
  std::int32_t scancode;            // SDL scancode
  std::int32_t keycode;             // SDL keycode
  std::uint16_t modifiers;
  std::uint8_t down;                // 1 key down, 0 key up
  std::uint8_t repeat;
};

struct InputFrame {
  std::uint32_t frame;              // 0: from 0
  std::uint32_t tick;               // 4: the game's tick count
  double gameClock;                 // 8: seconds
  std::uint8_t focused;             // 16: the window had input focus
  std::uint8_t keyEvents;           // 17: key events in this tick (all, up to 255)
  std::uint16_t keysHeld;           // 18: after the tick's events; bits: W A S D SPACE F9 F11
  RecordedKey keys[3];              // 20: the tick's first three key events
  std::int32_t mouseX;              // 56: relative mouse motion in this tick
  std::int32_t mouseY;              // 60
};

static_assert(sizeof(InputFileHeader) == 16);
static_assert(sizeof(RecordedKey) == 12);
static_assert(sizeof(InputFrame) == 64);

// Opens the file and sets byte 53; false (recorder off) when it cannot be
// created or the recorder is told never to run (--recorder never).
bool StartInputRecorder(LowLevelInput& input, const std::wstring& path);

// Writes the tick's frame while byte 53 is set; stops by itself after the
// frames of --recorder stop-after:N.
void RecordInputFrame(LowLevelInput& input, InputFrame frame);

// Closes an open recording at exit.
void CloseInputRecorder(LowLevelInput& input);

}  // namespace standin
