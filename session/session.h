#pragma once
// The session as the start-up sequence, the end-of-tick hook, the reporter and
// other probes see it.
#include <string>

#include "host/host_image.h"
#include "session/session_config.h"
#include "session/session_status.h"

namespace tamrisk {

#if defined(_WIN32)
// Checks the game's functions, derives the paths, hooks SaveGameToFile when
// saves are redirected and starts the F11 thread (record mode). Nothing acts
// before it returns true: a failed install leaves every hook passing through.
bool InstallSession(const HostImage& image, const SessionConfig& config, std::wstring& reason);
bool SessionInstalled();
// Main thread, first in the end-of-tick hook.
void OnSessionTick();
SessionStatus ReadSessionStatus();
#endif

}  // namespace tamrisk
