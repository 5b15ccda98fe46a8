#pragma once
// A player at the keyboard: presses of F9 sent as real keyboard input to the
// game's window, for markers in a plugin's reports.

namespace standin {

// Starts a thread that, after a short wait, brings the game's window to the
// front and presses and releases F9 `count` times (nothing for 0).
void StartKeyPresses(int count);
// Waits for the presses to finish before the game closes.
void StopKeyPresses();

}  // namespace standin
