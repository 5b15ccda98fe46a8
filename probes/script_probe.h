#pragma once
// The script probe: AngelScript executions per entry point, with and without
// nested executions, and the host's shared read lock of AngelScript.
#include <cstdint>
#include <string>

#include "profiler/window_reports.h"

namespace tamrisk {

// Checks the four functions' code, then creates the four hooks; true when all
// were created, and the window report is then registered.
bool InstallScriptProbe(uintptr_t hostBase, std::wstring& reason);

// The window's ".scripts.csv" rows (one write) and its two log lines.
void WriteScriptsWindow(const WindowReportArgs& args);

}  // namespace tamrisk
