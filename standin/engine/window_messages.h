#pragma once
// The game's own window procedure, put in front of SDL's. With --present-sends
// the present sends the window a message before it swaps; the procedure counts
// it and, with 2, answers with an upload through graphics slot 20. The window
// belongs to the main thread: when the present runs on another thread,
// SendMessageW returns only once the main thread has delivered the message, so
// whatever makes the main thread wait for the present must let it deliver sent
// messages meanwhile. With everything on the main thread the message goes
// straight to the procedure.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

// Main thread, once the window exists; nothing for a window without a system
// handle (no --window 1).
void HookGameWindow(Graphics& graphics);

// Sends the present's message (value: the present's number); returns once the
// window procedure has handled it.
void SendPresentMessage(std::uint64_t value);

}  // namespace standin
