#pragma once
#include <windows.h>

namespace tamrisk {

// The start-up sequence: host check, log, settings, build check and the install
// of every enabled feature in a fixed order. Runs once on its own thread and ends.
DWORD WINAPI InitThread(void* module);

}  // namespace tamrisk
