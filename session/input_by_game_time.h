#pragma once
// Installing the input-by-game-time merge of a playback.
#include <cstdint>

namespace tamrisk {

class SessionController;

#if defined(_WIN32)
// Checks and hooks BeginInputUpdate, logging the outcome; false (a warning
// logged) leaves the playback's input following ticks. The hook merges only
// once the session is activated, so a refused session leaves the game's own
// input playback alone.
bool InstallFollowGameTime(uintptr_t hostBase, SessionController& session);
#endif

}  // namespace tamrisk
