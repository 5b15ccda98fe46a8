#pragma once
// The functions the render thread hooks, as the supported build has them.
#include "host/code_check.h"

namespace tamrisk {

// Bytes 10–13: the displacement of a rip-relative counter increment.
inline const CodeSite kRenderAllSite{
    L"cScene::RenderAll", 0x424B20,
    {0x48, 0x8B, 0xC4, 0x53, 0x48, 0x83, 0xEC, 0x60, 0xFF, 0x05, -1,   -1,   -1,   -1,
     0x48, 0x89, 0x68, 0x08, 0x33, 0xED, 0x48, 0x89, 0x78, 0x18, 0x48, 0x8B, 0xF9, 0x0F,
     0x29, 0x70, 0xE8, 0x0F, 0x28, 0xF1, 0x0F, 0x29, 0x78, 0xD8, 0x0F, 0x28, 0xFB},
    8};

inline const CodeSite kUpdaterDispatchSite{
    L"updater dispatch", 0x39E900,
    {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x58, 0x18, 0x48, 0x89, 0x48, 0x08, 0x55, 0x56, 0x57, 0x41, 0x54, 0x41, 0x55,
     0x41, 0x56},
    7};

// Updater dispatch messages: OnDraw precedes the frame's drawing.
constexpr uint32_t kOnDrawMessage = 2;

// hpl::cLowLevelGraphicsSDL slots the render thread replaces, and those it leaves
// alone (the main thread may call them in any state); every other slot is guarded.
constexpr const char* kGraphicsClass = "hpl::cLowLevelGraphicsSDL";
constexpr uint32_t kPresentSlot = 61;
constexpr uint32_t kPostRenderSlot = 62;
constexpr uint32_t kUnguardedSlots[] = {10, 17, 24, 43, 46, 47, 53, 54};

}  // namespace tamrisk
