#pragma once
// The script functions the script probe hooks, as the supported build has them.
#include "host/code_check.h"
#include "probes/script_key.h"

namespace tamrisk {

inline const CodeSite kScriptPrepareSite{
    L"script Prepare", script_probe::kPrepareRva,
    PatternOf("40 55 56 57 48 81 EC 90 00 00 00 48 83 B9 C8 00 00 00 00 41 8B E8 48 8B F2"), 0};
inline const CodeSite kScriptExecuteSite{
    L"script Execute", script_probe::kExecuteRva,
    PatternOf("40 55 56 41 56 48 8B EC 48 83 EC 70 C6 41 40 01 48 8B F1 48 8B 49 30 48 8B 01 FF 50 28"), 0};
// Both end at the opcode of a jump through the lock's import.
inline const CodeSite kScriptAcquireSharedSite{L"AngelScript AcquireShared", script_probe::kAcquireSharedRva,
                                               PatternOf("48 8B 49 28 45 33 C0 83 CA FF 48 FF 25"), 0};
inline const CodeSite kScriptReleaseSharedSite{L"AngelScript ReleaseShared", script_probe::kReleaseSharedRva,
                                               PatternOf("48 8B 49 28 45 33 C0 41 8D 50 01 48 FF 25"), 0};

}  // namespace tamrisk
