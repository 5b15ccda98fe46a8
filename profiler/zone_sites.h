#pragma once
// The engine's BeginZone and EndZone in the supported build: both start by
// testing the profiler-object pointer, which the checks follow to its global.
#include "host/code_check.h"

namespace tamrisk {

inline constexpr uint32_t kProfilerObjectRva = 0x95B5F8;

inline const CodeSite kBeginZoneSite{
    L"BeginZone", 0x309A40,
    {0x48, 0x8B, 0xC4, 0x44, 0x89, 0x40, 0x18, 0x55, 0x53, 0x56, 0x48, 0x8D, 0x68, 0xA1, 0x48,
     0x81, 0xEC, 0xE0, 0x00, 0x00, 0x00, 0x48, 0x83, 0x3D, -1,   -1,   -1,   -1,   0x00},
    0};
inline const CodeSite kEndZoneSite{
    L"EndZone", 0x309960, {0x48, 0x83, 0xEC, 0x48, 0x48, 0x83, 0x3D, -1, -1, -1, -1, 0x00, 0x0F, 0x84}, 0};

// cmp qword [rip+disp], 0: the displacement ends 5 bytes before its instruction
// does (an imm8 follows).
inline constexpr OperandCheck kBeginZoneProfilerOperand{0x309A58, 0x309A5D, kProfilerObjectRva};
inline constexpr OperandCheck kEndZoneProfilerOperand{0x309967, 0x30996C, kProfilerObjectRva};

}  // namespace tamrisk
