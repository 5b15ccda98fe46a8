// Mesh animation fixes: the skeleton-job check rewritten over live code, the
// palettes the main thread builds at a frame's release (with the model
// matrices pinned as they were then), and the probe counting both sides.
#include <windows.h>

#include <cstring>

#include "core/log.h"
#include "core/wide_text.h"
#include "hookengine/thread_freezer_win.h"
#include "host/code_view_win.h"
#include "host/guarded_memory.h"
#include "host/hook_installer.h"
#include "host/main_thread.h"
#include "host/object_field.h"
#include "profiler/clock.h"
#include "profiler/window_reports.h"
#include "render/counter_struct.h"
#include "render/mesh_animation.h"
#include "render/mesh_animation_win.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"

namespace tamrisk {
namespace mesh {
namespace {

// (entity, the arguments the game passes on as they came).
using EntityFunction = uint64_t (*)(void* entity, uintptr_t, uintptr_t, uintptr_t);
using MatrixFunction = const float* (*)(void* subMesh);
using CountFunction = uint32_t (*)(void* entity);

// Tries to find every thread outside the check loop before giving up.
constexpr int kPatchTries = 200;

struct State {
  uint64_t base = 0;
  uint32_t mainThreadId = 0;
  uintptr_t subMeshVtable = 0;
  bool checkPatched = false;
  bool palettesInstalled = false;
  bool probeInstalled = false;
  bool builderHooked = false;
  uint8_t frameFlag = 0;  // written by the render thread for the frame job's duration
  EntityFunction builder = nullptr;
  EntityFunction postAnimation = nullptr;
  EntityFunction update = nullptr;
  MatrixFunction modelMatrix = nullptr;
  CountFunction transformCount = nullptr;
  EntityList pending;
  EntityList built;
  PinnedMatrices pinned;
  AnimationCounters counters;  // statistics, written by both threads
  AnimationCounters reported;  // reporter thread
};
State s;

bool OnMain() { return GetCurrentThreadId() == s.mainThreadId; }
void Count(uint64_t& counter, uint64_t amount = 1) { render_core::Bump(counter, amount); }
uint32_t FrameCounter() { return *reinterpret_cast<const volatile uint32_t*>(s.base + kFrameCounterRva); }

bool NeedsPalette(void* entity) {
  return ReadField<uint8_t>(entity, kPaletteDirty) != 0 ||
         ReadField<uint32_t>(entity, kTransformCount) != s.transformCount(entity);
}

bool PaletteMostlyBindPose(const void* entity) {
  const auto* begin = ReadField<const float*>(entity, kPaletteBegin);
  const auto* end = ReadField<const float*>(entity, kPaletteEnd);
  return begin != nullptr && end > begin && MostlyBindPose(begin, static_cast<size_t>(end - begin));
}

uint64_t PaletteDetour(void* entity, uintptr_t a, uintptr_t b, uintptr_t c) {
  const bool main = OnMain();
  if (!main && s.frameFlag != 0 && s.built.Contains(reinterpret_cast<uintptr_t>(entity))) {
    Count(s.counters.leftToMain);
    return 0;
  }
  if (main || !s.probeInstalled) return s.builder(entity, a, b, c);
  const bool needed = NeedsPalette(entity);
  const uint64_t result = s.builder(entity, a, b, c);
  if (needed) {
    Count(s.counters.renderRebuilt);
    if (PaletteMostlyBindPose(entity)) Count(s.counters.renderBindPose);
  }
  return result;
}

uint64_t PostAnimationDetour(void* entity, uintptr_t a, uintptr_t b, uintptr_t c) {
  const uint64_t result = s.postAnimation(entity, a, b, c);
  if (s.palettesInstalled && OnMain()) s.pending.Add(reinterpret_cast<uintptr_t>(entity));
  return result;
}

const float* ModelMatrixDetour(void* subMesh) {
  if (s.frameFlag != 0 && !OnMain()) {
    const float* pinned = s.pinned.Find(reinterpret_cast<uintptr_t>(subMesh));
    if (pinned != nullptr) {
      Count(s.counters.pinnedReads);
      if (s.probeInstalled && std::memcmp(s.modelMatrix(subMesh), pinned, kMatrixBytes) != 0)
        Count(s.counters.movedOn);
      return pinned;
    }
  }
  return s.modelMatrix(subMesh);
}

uint64_t UpdateDetour(void* entity, uintptr_t a, uintptr_t b, uintptr_t c) {
  const uint64_t result = s.update(entity, a, b, c);
  if (ReadField<uint8_t>(entity, kUpdateOff) != 0) return result;
  const bool animated = ReadField<uint8_t>(entity, kAnimatedFlag) != 0 && ReadField<uint32_t>(entity, kAnimatedState) < 3;
  const bool playing = ReadField<uintptr_t>(entity, kAnimationsBegin) != ReadField<uintptr_t>(entity, kAnimationsEnd) &&
                       ReadField<uint8_t>(entity, kHasAnimations) != 0;
  if (!animated && !playing) return result;
  Count(s.counters.checks);
  const uint32_t counter = FrameCounter();
  const auto* begin = ReadField<void* const*>(entity, kSubMeshBegin);
  const auto* end = ReadField<void* const*>(entity, kSubMeshEnd);
  bool previous = false;
  for (const auto* p = begin; p < end; ++p) {
    const uint32_t last = ReadField<uint32_t>(*p, kLastDrawn);
    if (last == counter) {
      Count(s.counters.drawnCurrent);
      return result;
    }
    previous = previous || last + 1 == counter;
  }
  if (previous) {
    Count(s.counters.onlyPrevious);
    if (ReadField<uint8_t>(entity, kSkeletonUpdated) != 0) Count(s.counters.givenUpdate);
  }
  return result;
}

bool InstallPaletteBuilderHook(std::wstring& reason) {
  if (s.builderHooked) return true;
  auto* code = reinterpret_cast<uint8_t*>(s.base + kPaletteBuilderRva);
  if (CheckPatched(code, PaletteBuilderPattern(), kPaletteBuilderResume) == kCodeMismatch)
    return render_core::Refuse(reason, L"cMeshEntity's palette builder does not match this build's code at RVA 0x334400");
  if (!OperandReaches(LiveCodeView(s.base), kTransformCountOperand))
    return render_core::Refuse(reason,
                               L"cMeshEntity's palette builder does not read the transform count at RVA 0x35DD60");
  s.transformCount = reinterpret_cast<CountFunction>(s.base + kTransformCountRva);
  if (!CreateHook(code, reinterpret_cast<void*>(PaletteDetour), reinterpret_cast<void**>(&s.builder),
                  L"cMeshEntity palette", reason))
    return false;
  s.builderHooked = true;
  return true;
}

// Every other thread suspended: none may stand inside the loop (strictly past
// its first byte), else it would resume in the middle of a new instruction.
bool AllOutsideLoop(hookengine::ThreadFreezer& freezer) {
  for (size_t i = 0; i < freezer.count(); ++i) {
    if (!freezer.suspended(i)) {
      DWORD code = 0;
      if (GetExitCodeThread(freezer.thread(i), &code) && code != STILL_ACTIVE) continue;
      return false;
    }
    alignas(16) CONTEXT context;
    std::memset(&context, 0, sizeof context);
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(freezer.thread(i), &context)) return false;
    if (InsideCheckLoop(context.Rip, s.base)) return false;
  }
  return true;
}

bool WriteLoop(uint8_t* target, const std::array<uint8_t, kLoopBytes>& bytes, std::wstring& reason) {
  DWORD old = 0;
  if (!VirtualProtect(target, kLoopBytes, PAGE_EXECUTE_READWRITE, &old))
    return render_core::Refuse(
        reason, L"VirtualProtect failed for cMeshEntity's skeleton-job check, error " + std::to_wstring(GetLastError()));
  bool written = false;
  bool listed = true;
  for (int attempt = 0; attempt < kPatchTries && !written && listed; ++attempt) {
    hookengine::ThreadFreezer freezer;
    listed = freezer.Collect();
    if (!listed) break;
    freezer.SuspendAll();
    if (AllOutsideLoop(freezer)) {
      std::memcpy(target, bytes.data(), kLoopBytes);
      FlushInstructionCache(GetCurrentProcess(), target, kLoopBytes);
      written = true;
    }
    freezer.ResumeAll();
    if (!written) Sleep(1);
  }
  DWORD unused = 0;
  VirtualProtect(target, kLoopBytes, old, &unused);
  if (written) return true;
  if (!listed) return render_core::Refuse(reason, L"cMeshEntity's skeleton-job check: the threads cannot be listed");
  return render_core::Refuse(reason, L"cMeshEntity's skeleton-job check: a thread was inside it at each of " +
                                         std::to_wstring(kPatchTries) + L" tries to patch it");
}

void AnimationReport(const WindowReportArgs&) {
  const AnimationCounters now = CounterSnapshot(s.counters);
  const AnimationCounters window = now - s.reported;
  s.reported = now;
  LogNarrow(kInfo, CheckLine(window, s.checkPatched));
  LogNarrow(kInfo, PaletteLine(window, TscHz(), s.palettesInstalled));
}

}  // namespace

bool PatchSkeletonJobCheck(const HostImage& image, std::wstring& reason) {
  s.base = image.base;
  const auto at = [&](uint32_t rva) { return reinterpret_cast<uint8_t*>(image.base + rva); };
  if (!MatchCode(at(kCheckPrefixRva), CheckPrefixPattern()) || !MatchCode(at(kCheckRva), CheckLoopPattern()) ||
      !MatchCode(at(kCheckEndRva), CheckEndPattern()) || !MatchCode(at(kSkeletonJobRva), SkeletonJobPattern()))
    return render_core::Refuse(reason,
                               L"cMeshEntity's skeleton-job check does not match this build's code at RVA 0x334EA9");
  if (!OperandReaches(LiveCodeView(image.base), kFrameCounterOperand))
    return render_core::Refuse(reason, L"cMeshEntity's skeleton-job check does not read the render frame counter");
  int32_t displacement = 0;
  if (!NewCounterDisplacement(image.base + kFrameCounterRva, image.base + kNewLoadEndRva, displacement))
    return render_core::Refuse(reason, L"cMeshEntity's skeleton-job check: the counter is out of reach");
  if (!WriteLoop(at(kCheckRva), ReplacementLoop(displacement), reason)) return false;
  s.checkPatched = true;
  LogLine(kInfo, L"Mesh animation: an entity drawn in the previous render frame gets its skeleton update too "
                 L"(culling overlaps the tick that checks)");
  return true;
}

bool InstallMainThreadPalettes(const HostImage& image, uint32_t mainThreadId, std::wstring& reason) {
  s.base = image.base;
  s.mainThreadId = mainThreadId;
  const auto at = [&](uint32_t rva) { return reinterpret_cast<uint8_t*>(image.base + rva); };
  if (CheckPatched(at(kPostAnimationRva), PostAnimationPattern(), kPostAnimationResume) == kCodeMismatch)
    return render_core::Refuse(reason, L"the world's post-animation step does not match this build's code at RVA 0x32AAF0");
  uint8_t* getter = at(kModelMatrixRva);
  if (!MatchCode(getter, ModelMatrixPattern()))
    return render_core::Refuse(reason, L"cSubMeshEntity::GetModelMatrix does not match this build's code at RVA 0x4460A0");
  if (!OperandReaches(LiveCodeView(image.base), kWorldMatrixOperand))
    return render_core::Refuse(reason,
                               L"cSubMeshEntity::GetModelMatrix does not go to GetWorldMatrix at RVA 0x35DD70");
  const uint64_t vtable = image.base + kSubMeshVtableRva;
  if (!IsReadable(reinterpret_cast<const void*>(vtable), kSubMeshSlots * 8) ||
      render_core::SlotTarget(vtable, 9) != image.base + kModelMatrixRva ||
      render_core::SlotTarget(vtable, 12) != image.base + kSubMeshSlot12Rva)
    return render_core::Refuse(reason, L"hpl::cSubMeshEntity's vtable does not match this build at RVA 0x84A3A0");
  s.subMeshVtable = vtable;
  s.pending.Reserve(kListCapacity);
  s.built.Reserve(kListCapacity);
  s.pinned.Reserve(kPinnedCapacity);
  if (!InstallPaletteBuilderHook(reason) ||
      !CreateHook(at(kPostAnimationRva), reinterpret_cast<void*>(PostAnimationDetour),
                  reinterpret_cast<void**>(&s.postAnimation), L"cMeshEntity post-animation", reason) ||
      !CreateHook(getter, reinterpret_cast<void*>(ModelMatrixDetour), reinterpret_cast<void**>(&s.modelMatrix),
                  L"cSubMeshEntity::GetModelMatrix", reason))
    return false;
  s.palettesInstalled = true;
  LogLine(kInfo, L"Mesh animation: palettes of the entities a tick animated are built at the frame's release, from "
                 L"the bones as the tick left them (culling overlaps the next tick)");
  return true;
}

bool InstallAnimationProbe(const HostImage& image, std::wstring& reason) {
  s.base = image.base;
  void* update = reinterpret_cast<void*>(image.base + kUpdateRva);
  if (CheckPatched(update, UpdatePattern(), kUpdateResume) == kCodeMismatch)
    return render_core::Refuse(reason, L"cMeshEntity's update does not match this build's code at RVA 0x334730");
  if (!CreateHook(update, reinterpret_cast<void*>(UpdateDetour), reinterpret_cast<void**>(&s.update),
                  L"cMeshEntity update", reason))
    return false;
  s.probeInstalled = true;
  if (!s.builderHooked) {
    if (s.mainThreadId == 0) s.mainThreadId = FindMainThread();
    std::wstring why;
    if (!InstallPaletteBuilderHook(why))
      LogLine(kWarn, L"Mesh animation probe: palettes not counted (" + why + L")");
  }
  SetWindowReport(WindowReportSlot::kMeshAnimation, AnimationReport);
  LogLine(kInfo, L"Mesh animation probe: what cMeshEntity's skeleton-job check finds, and the bone palettes built on "
                 L"each side, per window");
  return true;
}

bool BuildPalettesAtRelease() {
  if (!s.palettesInstalled) return false;
  const uint64_t t0 = ReadTsc();
  s.pending.SortUnique();
  s.built.Swap(s.pending);
  s.pending.Clear();
  s.pinned.Clear();
  for (size_t i = 0; i < s.built.size(); ++i) {
    auto* entity = reinterpret_cast<void*>(s.built[i]);
    const bool counted = s.probeInstalled && NeedsPalette(entity);
    s.builder(entity, 0, 0, 0);
    if (counted && PaletteMostlyBindPose(entity)) Count(s.counters.mainBindPose);
    const auto* begin = ReadField<void* const*>(entity, kSubMeshBegin);
    const auto* end = ReadField<void* const*>(entity, kSubMeshEnd);
    for (const auto* p = begin; p < end; ++p)
      if (ReadField<uintptr_t>(*p, 0) == s.subMeshVtable)
        s.pinned.Add(reinterpret_cast<uintptr_t>(*p), s.modelMatrix(*p));
  }
  s.pinned.Sort();
  Count(s.counters.mainPalettes, s.built.size());
  Count(s.counters.pinned, s.pinned.size());
  Count(s.counters.mainTicks, ReadTsc() - t0);
  return true;
}

void SetPalettesFlag(bool on) { s.frameFlag = on && s.palettesInstalled ? 1 : 0; }
void ClearPendingEntities() { s.pending.Clear(); }
void ForgetPendingEntity(void* entity) {
  if (s.palettesInstalled && OnMain()) s.pending.Remove(reinterpret_cast<uintptr_t>(entity));
}

}  // namespace mesh
}  // namespace tamrisk
