#pragma once

namespace standin {

// Keeps the calling thread busy for about the given time, standing in for an
// engine stage's real work.
void DoSyntheticWork(int micros);

// A leaf zone: BeginZone, the stage's --work-us of work, EndZone (timed by the
// game on the main thread when a truth file is asked for).
void LeafZone(const char* name);

}  // namespace standin
