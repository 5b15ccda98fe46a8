#pragma once
// The host code that split frames hook or patch, as the supported build has it:
// the release points, the container methods, the effect renderer's debug-render
// callback, the GUI queue and the classes whose deletion waits for a frame.
#include <cstdint>

#include "host/code_check.h"

namespace tamrisk {

// A site and the reason a mismatch gives.
struct GuardSite {
  CodeSite site;
  const wchar_t* mismatch;
};

// End of Setup: the pass release point.
inline const GuardSite kRendererSetupSite{
    {L"renderer Setup", 0x4154B0,
     PatternOf("40 57 48 83 EC 20 48 8B F9 48 8D 15 ?? ?? ?? ?? 48 8D 0D ?? ?? ?? ?? 41 B8 38 06 00 00"), 6},
    L"the renderer's Setup does not match this build's code at RVA 0x4154B0"};

inline const GuardSite kFrustumGetterSite{
    {L"camera frustum getter", 0x3C5480,
     PatternOf("48 8B C4 48 89 58 10 48 89 70 18 48 89 78 20 55 41 56 41 57 48 8D A8 58 FF FF FF 48 81 EC 90 01 00 00"),
     7},
    L"the camera's frustum getter does not match this build's code at RVA 0x3C5480"};

inline const GuardSite kUpdateContainerSite{
    {L"UpdateContainer", 0x3CD690, PatternOf("48 89 5C 24 08 57 48 83 EC 20 48 8B 01 48 8B D9"), 0},
    L"UpdateContainer does not match this build's code at RVA 0x3CD690"};

inline const GuardSite kHandleLookupSite{
    {L"effect renderer handle lookup", 0x36E1A0,
     PatternOf("40 53 48 83 EC 30 F2 0F 10 02 48 B8 A3 8B 2E BA E8 A2 8B 2E 4C 8B 81 98 01 00 00 44 8B 5A 08"), 6},
    L"the effect renderer's handle lookup does not match this build's code at RVA 0x36E1A0"};

inline const CodeSite kGuiQueuePushSite{L"GUI queue push", 0x33FA30,
                                        PatternOf("4C 8B C2 48 8B 51 08 48 3B 51 10 0F 84"), 0};
inline const CodeSite kGuiQueueClearSite{
    L"GUI queue clear", 0x338950, PatternOf("40 53 48 83 EC 20 48 8B 81 B0 00 00 00 48 8B D9 48 3B 81 B8 00 00 00"), 0};

constexpr const char* kGuiClass = "hpl::cGui";
// hpl::cGui slot 1, the post-swap handler.
inline const CodePattern kGuiPostSwapCode = PatternOf("48 89 5C 24 08 57 48 83 EC 20 48 8B 41 70 48 8B F9");

constexpr const char* kDebugRenderCallbackClass = "cLuxDebugRenderCallback";
// cLuxDebugRenderCallback: slots 2 and 5 forward to the effect renderer (load the
// global object, load the renderer member, jump); slot 1 is PostSolid.
inline const CodePattern kDebugRenderStubCode = PatternOf("48 8B 0D ?? ?? ?? ?? 48 8B 89 ?? ?? ?? ?? E9 ?? ?? ?? ??");
constexpr uint32_t kStubGlobalOperand = 3;   // rip-relative, instruction ends at 7
constexpr uint32_t kStubMemberOperand = 10;  // 32-bit displacement
constexpr uint32_t kStubJumpOperand = 15;    // rel32, instruction ends at 19

inline const CodePattern kPostSolidCode = PatternOf(
    "48 89 5C 24 08 57 48 83 EC 20 48 8B 4A 10 48 8B FA 48 83 C1 10 33 D2 E8 ?? ?? ?? ?? 48 8B 4F 10 BA 04 00 00 00 48 "
    "83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 41 B9 0F 00 00 00 48 83 C1 10 45 33 C0 33 D2 E8 ?? ?? ?? ?? 48 8B 4F 10 33 D2 "
    "48 83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 B2 01 48 83 C1 10 E8 ?? ?? ?? ?? 48 8B 4F 10 33 D2 48 83 C1 10 E8 ?? ?? ?? "
    "??");
// The rel32 operands of PostSolid's six calls, and the arguments after the first.
constexpr uint32_t kPostSolidCallOperands[6] = {24, 42, 66, 81, 96, 111};
struct PostSolidCallArguments {
  uint64_t second, third, fourth;
};
constexpr PostSolidCallArguments kPostSolidCallArguments[6] = {{0, 0, 0}, {4, 0, 0}, {0, 0, 15},
                                                                {0, 0, 0}, {1, 0, 0}, {0, 0, 0}};

// The effect renderer's translucent draw, where PostTranslucent's stub jumps:
// the glow-list draw and the second draw.
inline const CodePattern kTranslucentDrawCode = PatternOf(
    "40 57 48 83 EC 20 48 8B 42 10 48 8B FA 4C 8B 80 40 04 00 00 41 80 B8 D4 00 00 00 00 75 ?? 48 8B 05 ?? ?? ?? ?? 48 "
    "89 5C 24 30 48 8D 99 50 01 00 00 48 8B CB 4C 8B 00 F3 41 0F 10 50 04 E8 ?? ?? ?? ?? 48 8B 05 ?? ?? ?? ?? 48 8B CB "
    "48 8B 10 F3 0F 10 52 04 48 8B D7 E8 ?? ?? ?? ??");
constexpr uint32_t kGlowDrawOperand = 62;
constexpr uint32_t kSecondDrawOperand = 88;

// Debug-render callback slots.
constexpr uint32_t kPostSolidSlot = 1;
constexpr uint32_t kPostTranslucentSlot = 2;
constexpr uint32_t kSetupObjectSlot = 5;

// Fields the split frame reads.
constexpr uint32_t kOutlineBegin = 408;  // effect renderer: outline list, 12-byte entries
constexpr uint32_t kOutlineEnd = 416;
constexpr uint32_t kOutlineEntryBytes = 12;
constexpr uint32_t kHandleChain[3] = {376, 600, 880};  // global object to the handle container
constexpr uint32_t kEffectObjectsBegin = 0x7B8;         // global object: effect objects
constexpr uint32_t kEffectObjectsEnd = 0x7C0;
constexpr uint32_t kEffectObjectActive = 0x2A;
constexpr uint32_t kEffectObjectStepSlot = 33;
constexpr uint32_t kTranslucentOff[3] = {16, 1088, 212};  // from PostTranslucent's second argument

// Container guard: the manager's update and moved-object slots, and the
// methods that wait for the frame's culling (or, for queries, only count).
constexpr uint32_t kManagerUpdateSlot = 20;  // manager vtable at 0
constexpr uint32_t kManagerUpdateRva = 0x3D1170;
constexpr uint32_t kManagerMovedSlot = 1;  // manager vtable at 16
constexpr uint32_t kManagerMovedRva = 0x3D0860;
constexpr const char* kContainerManager = "hpl::cRenderableContainer_Manager";
constexpr const char* kContainerHashTree = "hpl::cRenderableContainer_HashTree";

struct ContainerSlot {
  const char* className;
  int32_t offset;
  uint32_t slot;
  bool query;  // counts only; every other item waits
};
// Items 1 to 11; item 0 is UpdateContainer.
constexpr ContainerSlot kContainerSlots[11] = {
    {kContainerManager, 0, 3, false},   {kContainerManager, 0, 4, false},   {kContainerManager, 0, 19, false},
    {kContainerManager, 8, 1, false},   {kContainerManager, 8, 2, false},   {kContainerHashTree, 0, 3, false},
    {kContainerHashTree, 0, 4, false},  {kContainerHashTree, 0, 19, false}, {kContainerHashTree, 8, 1, false},
    {kContainerHashTree, 8, 2, false},  {kContainerHashTree, 0, 17, true}};

// Classes whose deleting destructors wait for a frame in flight (and every class
// derived from one of them).
constexpr const char* kLifetimeClasses[10] = {
    "hpl::iRenderable",   "hpl::cMeshEntity",    "hpl::cMesh",        "hpl::cMaterial",  "hpl::iTexture",
    "hpl::iGpuShader",    "hpl::iVertexBuffer",  "hpl::cFrameSubImage", "hpl::iFontData", "hpl::iVideoStream"};

}  // namespace tamrisk
