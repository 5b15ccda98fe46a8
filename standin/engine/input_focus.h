#pragma once
// The game's look at its window before it reads input, once per tick: the
// window's flags and SDL's keyboard and mouse focus. A window that is hidden,
// minimized or without focus pauses the input (the low-level input's byte 55)
// until it is back, and so does the game's open menu; an unfocused window's
// key events are ignored and its held keys forgotten.
#include "standin/engine/engine_objects.h"

namespace standin {

// Sets the low-level input's focus byte (8) and paused byte (55) and counts
// the unfocused tick; true when input is read this tick.
bool CheckInputFocus(Engine& engine);

}  // namespace standin
