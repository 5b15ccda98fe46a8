#pragma once
// Another program's window in front of the game (--other-window A:B): at A
// seconds the game starts a second copy of itself with --as-other-window,
// which opens a window, brings it to the front and closes it B - A seconds
// later.
#include "standin/options.h"

namespace standin {

// The game's side: a thread that starts the other process at the span's start.
void StartOtherWindow(const Options& options);
// Waits for the other process to end (ends it when it is still up).
void StopOtherWindow();

// The other process's side: shows its window in front for `seconds`; returns
// the exit code.
int RunAsOtherWindow(double seconds);

// Whether the foreground window belongs to another process.
bool OtherProcessInFront();

}  // namespace standin
