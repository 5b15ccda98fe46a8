#pragma once
// Another program's window in front of the game (--other-window A:B): the
// game starts a second copy of itself with --as-other-window at once, which
// opens a window at A seconds, brings it to the front and closes it at B.
#include "standin/options.h"

namespace standin {

// The game's side: a thread that starts the other process at the span's start.
void StartOtherWindow(const Options& options);
// Waits for the other process to end (ends it when it is still up).
void StopOtherWindow();

// The other process's side: shows its window in front over the span, given in
// GetTickCount64 seconds (one clock for both processes); returns the exit code.
int RunAsOtherWindow(TimeSpan tickCountSeconds);

}  // namespace standin
