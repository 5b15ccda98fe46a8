#pragma once
// The engine loop's code in the supported build: the start of the logic timer's
// WantUpdate and the start of a cEngine::Run pass, which calls it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/code_check.h"

namespace tamrisk {

// Prologue up to the opcode of the call to the timer's clock function.
inline const CodeSite kWantUpdateSite{
    L"logic timer WantUpdate", 0x555600,
    {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x6C, 0x24, 0x10, 0x48, 0x89, 0x74,
     0x24, 0x18, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x8B, 0xF2, 0x48, 0x8B, 0xD9, 0xE8},
    5};

// The pass counter store, then the pass's first call (to WantUpdate).
inline const CodeSite kEnginePassStartSite{
    L"cEngine::Run pass start", 0x39CCEF,
    {0x89, 0x1D, -1, -1, -1, -1, 0x41, 0x8B, 0xD6, 0x48, 0x8B, 0x4F, 0x48, 0x4C, 0x8B, 0xF8, 0xE8, -1, -1, -1, -1},
    0};

// The pass's first call is the last instruction of the pass-start pattern.
constexpr size_t kPassStartCallOperand = 17;
constexpr int32_t kPassStartCallDisplacement = 0x1B88FC;  // to RVA 0x555600

class CodeView;

// True when both sequences are this build's; otherwise false with one of three reasons.
// `wantUpdateChained` tells whether WantUpdate matched only past another mod's jump.
// The game build's verdict: the start-up sequence and the offline check both use it.
bool CheckEngineLoop(const CodeView& code, std::wstring& reason, bool* wantUpdateChained = nullptr);
#if defined(_WIN32)
// On the live host module.
bool CheckEngineLoop(uintptr_t hostBase, std::wstring& reason, bool* wantUpdateChained = nullptr);
#endif

}  // namespace tamrisk
