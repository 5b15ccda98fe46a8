#pragma once
// The engine's input playback (in hpl::cLowLevelInputSDL): armed by the debug
// handler for the next load (+1363), it reads the recorder's file when that
// load ends into a list of frames at the low-level input (+80 sentinel, +88
// frames left, +96 frames) and sets +52. `BeginInputUpdate` (0x5ECAB0), called
// at the start of every tick's input, takes the list's first frame, none while
// +55 is set; a call that finds the list empty ends the playback (+52 = 0).
#include <cstdint>
#include <string>

#include "standin/engine/engine_objects.h"

namespace standin {

// A frame as the list holds it: what the recorded frame says the tick's input was.
struct PlaybackRecord {
  std::uint32_t mouseX;             // 0: accumulating counters
  std::uint32_t mouseY;             // 4
  std::uint32_t keysHeld;           // 8: state values
  std::uint32_t focused;            // 12
  std::uint8_t keyEvents;           // 16: state bytes
  std::uint8_t unused17;            // 17
  std::uint8_t unused18[6];
  ListNode* events;                 // 24: sentinel of the frame's key events (values: RecordedKey*)
  std::uint64_t eventCount;         // 32
};
static_assert(sizeof(PlaybackRecord) == 40);

// The input a tick acts on.
struct TickInput {
  std::uint16_t keysHeld = 0;
  std::int32_t mouseX = 0;
  std::int32_t mouseY = 0;
};

// Reads the file into the list and sets +52; false (no playback) when it is
// not a recording.
bool StartInputPlayback(LowLevelInput& input, const std::wstring& path);

// The frame BeginInputUpdate took in this tick: its input and its index from 0.
// False when none was taken.
bool TakePlayedFrame(TickInput& tickInput, std::int64_t& index);

}  // namespace standin
