#pragma once
// The game's save file: the camera's pose and the game clock, as text lines
// "key=value" after a first line "standin-save 1".
#include <string>

namespace standin {

struct SavedState {
  double gameClock = 0;             // seconds
  float position[3] = {};           // the camera's position
  float yaw = 0;                    // the camera's angle at +72
  float pitch = 0;                  // the camera's angle at +76
};

std::string FormatSave(const SavedState& state);
// False when the text is not a save or misses a value.
bool ParseSave(const std::string& text, SavedState& state);

}  // namespace standin
