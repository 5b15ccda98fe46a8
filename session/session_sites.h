#pragma once
// The game functions the session calls (and the one it hooks), as the
// supported build has them, with the targets their operands must reach.
#include "host/code_check.h"

namespace tamrisk {

inline constexpr uint32_t kTimerSetterRva = 0x555530;
inline constexpr uint32_t kGameObjectSlotRva = 0x95B4B8;

// (string object, characters, length)
inline const CodeSite kWstringAssignSite{
    L"wstring assign", 0x077240,
    {/* filled below */},
    0, false};

// (save handler, path string object, flag byte)
inline const CodeSite kSaveGameToFileSite{
    L"SaveGameToFile", 0x29BEE0,
    {},
    0, false};

// (save handler, path string object); bytes 22-25: a rip-relative operand,
// relative to offset 26, on the game-object slot.
inline const CodeSite kLoadGameFromFileSite{
    L"LoadGameFromFile", 0x292500,
    {},
    0, false};
inline constexpr size_t kLoadGameObjectOperand = 22;
inline constexpr size_t kLoadGameObjectOperandEnd = 26;

// mov rcx, [rcx+48h] (the logic timer); jmp to the timer's setter.
inline const CodeSite kSetUpdatesPerSecSite{L"cEngine::SetUpdatesPerSec", 0x39DAC0, {0x48, 0x8B, 0x49, 0x48, 0xE9}, 0};
inline constexpr size_t kSetUpdatesPerSecJump = 5;
inline constexpr size_t kSetUpdatesPerSecJumpEnd = 9;

}  // namespace tamrisk
