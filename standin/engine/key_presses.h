#pragma once
// A player at the keyboard: key presses sent as real keyboard input
// (SendInput) to the game's window, which it brings to the front before the
// first one. --press-f9 N presses F9 N times from 0.8 s on (200 ms down,
// 200 ms up); --key NAME@START[-END] presses a key for a span of its own.
#include "standin/options.h"

namespace standin {

// Starts a thread that sends the presses at their times after this call
// (nothing when there are none).
void StartKeyPresses(const Options& options);
// Waits for the presses to finish before the game closes.
void StopKeyPresses();

}  // namespace standin
