#pragma once
// The game functions the session calls (and the one it hooks), with the
// targets their operands must reach. Of the first three only the checked
// length (and the load's operand) is known for the supported build: their
// patterns are the stand-in game's prologues until the build's bytes are
// transcribed.
#include "host/code_check.h"

namespace tamrisk {

inline constexpr uint32_t kTimerSetterRva = 0x555530;
inline constexpr uint32_t kGameObjectSlotRva = 0x95B4B8;

// (string object, characters, length)
inline const CodeSite kWstringAssignSite{
    L"wstring assign", 0x077240,
    PatternOf("48 89 5C 24 08 48 89 6C 24 10 48 89 74 24 18 57 41 56 48 83 EC 28 49 8B F0 48 8B EA 48 8B D9"),
    0, false};

// (save handler, path string object, flag byte)
inline const CodeSite kSaveGameToFileSite{
    L"SaveGameToFile", 0x29BEE0,
    PatternOf("48 8B C4 48 89 58 08 48 89 68 10 48 89 70 18 48 89 78 20 41 56 48 83 EC 30 41 8B F8 48 8B F2 48 8B D9"),
    0, false};

// (save handler, path string object); bytes 22-25: a rip-relative operand,
// relative to offset 26, on the game-object slot.
inline const CodeSite kLoadGameFromFileSite{
    L"LoadGameFromFile", 0x292500,
    PatternOf("48 89 5C 24 08 48 89 6C 24 10 48 89 74 24 18 57 48 8B FA 48 8B 05 ?? ?? ?? ?? 48 83 EC 30 48 8B D9"),
    0, false};
inline constexpr size_t kLoadGameObjectOperand = 22;
inline constexpr size_t kLoadGameObjectOperandEnd = 26;
inline constexpr OperandCheck kLoadGameObjectCheck{0x292500 + kLoadGameObjectOperand,
                                                  0x292500 + kLoadGameObjectOperandEnd, kGameObjectSlotRva};

// mov rcx, [rcx+48h] (the logic timer); jmp to the timer's setter.
inline const CodeSite kSetUpdatesPerSecSite{L"cEngine::SetUpdatesPerSec", 0x39DAC0, {0x48, 0x8B, 0x49, 0x48, 0xE9}, 0};
inline constexpr size_t kSetUpdatesPerSecJump = 5;
inline constexpr size_t kSetUpdatesPerSecJumpEnd = 9;
inline constexpr OperandCheck kSetUpdatesPerSecJumpCheck{0x39DAC0 + kSetUpdatesPerSecJump,
                                                        0x39DAC0 + kSetUpdatesPerSecJumpEnd, kTimerSetterRva};

// (low-level input): push rbx; sub rsp, 20h; mov rbx, rcx; add rcx, 8; call;
// mov rcx, rbx; call. The first call's displacement matches anything.
inline const CodeSite kBeginInputUpdateSite{
    L"BeginInputUpdate", 0x5ECAB0, PatternOf("40 53 48 83 EC 20 48 8B D9 48 83 C1 08 E8 ?? ?? ?? ?? 48 8B CB E8"), 6};

}  // namespace tamrisk
