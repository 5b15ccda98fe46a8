// The effect patches: the debug-render callback hands the effect renderer's
// glow and outline lists over from main-thread data. In a split frame the glow
// list is copied when the frame is released and drawn from the copy, the
// outlines are set up before the release, and what PostSolid does with the
// tick's effect objects runs on the main thread.
#include <windows.h>

#include <memory>

#include "core/log.h"
#include "host/code_check.h"
#include "host/patch_slot.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "render/glow_copy.h"
#include "render/guard_sites.h"
#include "render/host_fields.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/tick_ranges.h"

namespace tamrisk::render_core {
namespace {

using CallbackFunction = uint64_t (*)(void* callback, void* argument, void*, void*);
using EffectCall = uint64_t (*)(void* b, uint64_t, uint64_t, uint64_t);
using ListDraw = uint64_t (*)(void* list, void* argument, float value);
using LookupFunction = void* (*)(void* container, const uint8_t* entry);
using StepFunction = uint64_t (*)(void* effect, void* argument);

// Session ticks at which a list was drawn or set up, recorded by both threads.
struct LockedRanges {
  SRWLOCK lock = SRWLOCK_INIT;
  TickRanges ranges;

  void Record(int32_t tick) {
    AcquireSRWLockExclusive(&lock);
    ranges.Record(tick);
    ReleaseSRWLockExclusive(&lock);
  }
  TickRanges Copy() {
    AcquireSRWLockExclusive(&lock);
    TickRanges copy = ranges;
    ReleaseSRWLockExclusive(&lock);
    return copy;
  }
};

struct Patch {
  bool installed = false;
  bool lookupInstalled = false;
  CallbackFunction postSolid = nullptr;
  CallbackFunction postTranslucent = nullptr;
  CallbackFunction setupObject = nullptr;
  EffectCall postSolidCalls[6] = {};
  uint8_t* const* global = nullptr;  // the game's pointer to its global object
  int32_t rendererMember = 0;
  ListDraw glowDraw = nullptr;
  ListDraw secondDraw = nullptr;
  LookupFunction lookup = nullptr;
  std::unique_ptr<GlowCopy> copy;  // reserved at install: the hooks never allocate
};
Patch g_patch;

// The latest PostSolid arguments, written on whichever thread draws.
std::atomic<void*> g_capturedCallback{nullptr};
std::atomic<void*> g_capturedArgument{nullptr};
// Set by the render thread while it draws the glow list from the copy.
std::atomic<bool> g_drawingFromCopy{false};

LockedRanges g_glowDrawn;
LockedRanges g_outlineSetUp;
LockedRanges g_outlineRemoved;

// A pointer field of an object that may be missing (null then too).
uint8_t* Field(const uint8_t* object, uint32_t offset) { return object == nullptr ? nullptr : PointerAt(object, offset); }

uint8_t* GlobalObject() { return *g_patch.global; }

uint8_t* Renderer() { return Field(GlobalObject(), g_patch.rendererMember); }

void* ResolveEntry(void* container, const uint8_t* entry) {
  return container == nullptr ? nullptr : g_patch.lookup(container, entry);
}

int32_t TickOfFrameDrawn() { return OnRenderThread() ? g.jobSessionTick : GetSessionTick(); }

// The game's outline setup, counting setups that found entries and what they kept.
uint64_t CountedSetupObject(void* callback, void* argument, void* c, void* d) {
  const size_t before = OutlineCount();
  const uint64_t result = g_patch.setupObject(callback, argument, c, d);
  if (before > 0) {
    const size_t after = OutlineCount();
    BumpShared(g.overlap.outlineSetups);
    BumpShared(g.overlap.outlineEntriesBefore, before);
    BumpShared(g.overlap.outlineEntriesKept, after);
    const int32_t tick = TickOfFrameDrawn();
    g_outlineSetUp.Record(tick);
    if (after < before) g_outlineRemoved.Record(tick);
  }
  return result;
}

bool SplitFrameOnRenderThread() { return OnRenderThread() && g.frameFlags.split; }

uint64_t PostSolidReplacement(void* callback, void* argument, void* c, void* d) {
  g_capturedCallback.store(callback, std::memory_order_relaxed);
  g_capturedArgument.store(argument, std::memory_order_release);
  if (!SplitFrameOnRenderThread()) return g_patch.postSolid(callback, argument, c, d);
  // Only the six draws: what the game's PostSolid does with the tick's effect
  // objects runs on the main thread once the frame is released.
  void* b = Field(static_cast<uint8_t*>(argument), 16) + 16;
  for (int i = 0; i < 6; ++i) {
    const PostSolidCallArguments& args = kPostSolidCallArguments[i];
    g_patch.postSolidCalls[i](b, args.second, args.third, args.fourth);
  }
  return 0;
}

uint64_t SetupObjectReplacement(void* callback, void* argument, void* c, void* d) {
  // In a culling frame the main thread set the outlines up at the release.
  if (OnRenderThread() && g.frameFlags.cullingOverlaps) return 0;
  return CountedSetupObject(callback, argument, c, d);
}

// Waits until the main thread has released this frame (its copy is made),
// yielding between checks, for at most a fiftieth of a second.
bool WaitForRelease(uint64_t job) {
  const uint64_t start = ReadTsc();
  const uint64_t limit = static_cast<uint64_t>(TscHz() / 50);
  while (g.markers.releasedFrame.load(std::memory_order_acquire) < job) {
    if (ReadTsc() - start > limit) return false;
    SwitchToThread();
  }
  return true;
}

uint64_t PostTranslucentReplacement(void* callback, void* argument, void* c, void* d) {
  if (!SplitFrameOnRenderThread()) return g_patch.postTranslucent(callback, argument, c, d);
  const uint64_t job = ring.Started();
  if (!WaitForRelease(job)) {
    Bump(g.overlap.framesWithoutEffects);
    return 0;
  }
  const uint8_t* pass = Field(Field(static_cast<uint8_t*>(argument), kTranslucentOff[0]), kTranslucentOff[1]);
  if (pass != nullptr && pass[kTranslucentOff[2]] != 0) return 0;
  uint8_t* renderer = Renderer();
  const uint8_t* values = Field(GlobalObject(), 0);
  if (renderer == nullptr || values == nullptr) return 0;
  const float value = *reinterpret_cast<const float*>(values + 4);
  GlowCopy& copy = *g_patch.copy;
  if (copy.job == job && copy.count > 0) {
    g_drawingFromCopy.store(true, std::memory_order_relaxed);
    g_patch.glowDraw(copy.header, argument, value);
    g_drawingFromCopy.store(false, std::memory_order_relaxed);
    Bump(g.overlap.copiesDrawn);
  }
  // The second draw takes the list only to reach the outlines, which are live.
  return g_patch.secondDraw(renderer + kGlowListOffset, argument, value);
}

void* LookupReplacement(void* container, const uint8_t* entry) {
  if (g_drawingFromCopy.load(std::memory_order_relaxed) && OnRenderThread())
    return LookUpInCopy(*g_patch.copy, entry);
  return g_patch.lookup(container, entry);
}

bool Matches(uint64_t code, const CodePattern& pattern) {
  return MatchCode(reinterpret_cast<const void*>(code), pattern);
}

uint64_t CallTarget(uint64_t code, uint32_t operand) {
  const auto* at = reinterpret_cast<const uint8_t*>(code) + operand;
  return Rel32Target(at, at + 4);
}

}  // namespace

bool InstallDebugRenderPatch(const VtableCatalogue& catalogue, std::wstring& reason) {
  const VtableRecord* record = FindVtable(catalogue, kDebugRenderCallbackClass, 0);
  if (record == nullptr || record->slotCount <= kSetupObjectSlot)
    return Refuse(reason, L"cLuxDebugRenderCallback vtable not found");
  const uint64_t setupObject = SlotTarget(record->vtable, kSetupObjectSlot);
  const uint64_t postSolid = SlotTarget(record->vtable, kPostSolidSlot);
  const uint64_t postTranslucent = SlotTarget(record->vtable, kPostTranslucentSlot);
  if (!Matches(setupObject, kDebugRenderStubCode))
    return Refuse(reason, L"cLuxDebugRenderCallback::SetupObject does not match this build's code");
  if (!Matches(postSolid, kPostSolidCode))
    return Refuse(reason, L"cLuxDebugRenderCallback::PostSolid does not match this build's code");
  if (!Matches(postTranslucent, kDebugRenderStubCode))
    return Refuse(reason, L"cLuxDebugRenderCallback::PostTranslucent does not match this build's code");
  const uint64_t draw = CallTarget(postTranslucent, kStubJumpOperand);
  if (!Matches(draw, kTranslucentDrawCode))
    return Refuse(reason, L"the effect renderer's translucent draw does not match this build's code");

  for (int i = 0; i < 6; ++i)
    g_patch.postSolidCalls[i] = reinterpret_cast<EffectCall>(CallTarget(postSolid, kPostSolidCallOperands[i]));
  g_patch.global = reinterpret_cast<uint8_t* const*>(CallTarget(postTranslucent, kStubGlobalOperand));
  std::memcpy(&g_patch.rendererMember, reinterpret_cast<const uint8_t*>(postTranslucent) + kStubMemberOperand, 4);
  g_patch.glowDraw = reinterpret_cast<ListDraw>(CallTarget(draw, kGlowDrawOperand));
  g_patch.secondDraw = reinterpret_cast<ListDraw>(CallTarget(draw, kSecondDrawOperand));
  g_patch.copy = std::make_unique<GlowCopy>();

  void** slots = reinterpret_cast<void**>(record->vtable);
  g_patch.postSolid = reinterpret_cast<CallbackFunction>(slots[kPostSolidSlot]);
  g_patch.postTranslucent = reinterpret_cast<CallbackFunction>(slots[kPostTranslucentSlot]);
  g_patch.setupObject = reinterpret_cast<CallbackFunction>(slots[kSetupObjectSlot]);
  if (!WriteSlot(&slots[kPostSolidSlot], reinterpret_cast<const void*>(PostSolidReplacement)) ||
      !WriteSlot(&slots[kPostTranslucentSlot], reinterpret_cast<const void*>(PostTranslucentReplacement)) ||
      !WriteSlot(&slots[kSetupObjectSlot], reinterpret_cast<const void*>(SetupObjectReplacement)))
    return Refuse(reason, L"cannot patch cLuxDebugRenderCallback's vtable");
  g_patch.installed = true;
  return true;
}

bool InstallHandleLookupHook(uint64_t hostBase, std::wstring& reason) {
  if (!HookGuardSite(hostBase, kHandleLookupSite, reinterpret_cast<void*>(LookupReplacement),
                     reinterpret_cast<void**>(&g_patch.lookup), reason))
    return false;
  g_patch.lookupInstalled = true;
  return true;
}

bool CanSplit() {
  if (!g_patch.installed) return false;
  const uint8_t* renderer = Renderer();
  return CanSplitEffects(true, g_capturedCallback.load(std::memory_order_relaxed) != nullptr,
                         renderer == nullptr ? 0 : GlowEntryCount(renderer), g_patch.lookupInstalled);
}

size_t OutlineCount() {
  const uint8_t* renderer = g_patch.installed ? Renderer() : nullptr;
  return renderer == nullptr ? 0 : EntriesBetween(renderer, kOutlineBegin, kOutlineEnd, kOutlineEntryBytes);
}

void CaptureEffects(bool withOutlineSetup, uint64_t job) {
  void* argument = g_capturedArgument.load(std::memory_order_acquire);
  if (withOutlineSetup) CountedSetupObject(g_capturedCallback.load(std::memory_order_relaxed), argument, nullptr, nullptr);
  const uint8_t* renderer = Renderer();
  void* container = Field(Field(Field(GlobalObject(), kHandleChain[0]), kHandleChain[1]), kHandleChain[2]);
  GlowCopy& copy = *g_patch.copy;
  if (renderer == nullptr) {
    copy.job = job;
    copy.count = 0;
    return;
  }
  const GlowCopyResult result = CopyGlowList(renderer, job, ResolveEntry, container, copy);
  if (result == GlowCopyResult::kCopied) g_glowDrawn.Record(GetSessionTick());
  if (result == GlowCopyResult::kFailed) Bump(g.overlap.copyFailed);
}

void EffectStep() {
  void* argument = g_capturedArgument.load(std::memory_order_acquire);
  const uint8_t* global = GlobalObject();
  if (global == nullptr) return;
  auto* const* first = reinterpret_cast<uint8_t* const*>(Field(global, kEffectObjectsBegin));
  auto* const* last = reinterpret_cast<uint8_t* const*>(Field(global, kEffectObjectsEnd));
  for (auto* const* at = first; at != nullptr && at < last; ++at) {
    uint8_t* effect = *at;
    if (effect == nullptr || effect[kEffectObjectActive] == 0) continue;
    const auto step = reinterpret_cast<StepFunction>((*reinterpret_cast<void* const* const*>(effect))[kEffectObjectStepSlot]);
    step(effect, argument);
  }
}

std::vector<std::string> EffectTickLines() {
  if (!g_patch.installed) return {};
  return FormatEffectTickLines(g_glowDrawn.Copy(), g_outlineSetUp.Copy(), g_outlineRemoved.Copy());
}

}  // namespace tamrisk::render_core
