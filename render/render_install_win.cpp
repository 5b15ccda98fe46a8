// Installing the render thread: site checks, SDL entry points, the graphics
// object's vtable, the thread, the hooks and the slots. The replacements act
// only once the whole sequence has succeeded.
#include <windows.h>

#include <algorithm>

#include "core/log.h"
#include "host/code_check.h"
#include "host/hook_installer.h"
#include "host/main_thread.h"
#include "host/patch_slot.h"
#include "host/rtti_catalogue.h"
#include "render/mesh_animation_win.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/render_sites.h"
#include "render/render_thread.h"
#include "render/thread_placement.h"

namespace tamrisk {
namespace render_core {
namespace {

// The cast goes through void* because GetProcAddress returns a generic function pointer type. A
// missing export leaves out null and gives false.
template <typename Function>
bool Resolve(HMODULE module, const char* name, Function& out) {
  out = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return out != nullptr;
}

bool ResolveSdl() {
  // GetModuleHandleW loads nothing: it only finds an SDL2.dll already in the process, so the
  // install is refused when there is none.
  HMODULE sdl = GetModuleHandleW(L"SDL2.dll");
  if (sdl == nullptr) return false;
  SdlFunctions& f = g.sdl;
  // The single & evaluates every lookup even after one has failed, so each pointer ends up as the
  // export or null. With && the ones after a failure would keep their old value.
  return Resolve(sdl, "SDL_GL_MakeCurrent", f.makeCurrent) & Resolve(sdl, "SDL_GL_GetCurrentWindow", f.getCurrentWindow) &
         Resolve(sdl, "SDL_GL_GetCurrentContext", f.getCurrentContext) &
         Resolve(sdl, "SDL_GL_CreateContext", f.createContext) & Resolve(sdl, "SDL_GL_SetAttribute", f.setAttribute) &
         Resolve(sdl, "SDL_GL_GetAttribute", f.getAttribute) & Resolve(sdl, "SDL_GetError", f.getError);
}

// 0 original, 1 chained behind another mod's jump, 2 mismatch (reason set).
int CheckSite(const CodeSite& site, std::wstring& reason) {
  // Reads g.hostBase, which must be set before the first call. The reason is written on a mismatch
  // only; a chained site passes, and the caller keeps the result for the install line.
  const int result = CheckPatched(reinterpret_cast<const void*>(g.hostBase + site.rva), site.pattern, site.resumeOffset);
  if (result == kCodeMismatch)
    reason = std::wstring(site.name) + L" signature mismatch at RVA " + WidenAscii(FormatNarrow("0x%X", site.rva));
  return result;
}

bool IsUnguarded(uint32_t slot) {
  return std::find(std::begin(kUnguardedSlots), std::end(kUnguardedSlots), slot) != std::end(kUnguardedSlots);
}

// Step 6: the guards that let a frame be released after its Setup. Any missing
// keeps frames whole; the present still overlaps.
void InstallPassGuards(const HostImage& image, const VtableCatalogue& catalogue) {
  // Set before any guard is tried, so it also holds on the failure path below.
  g.config.asyncPresent = true;
  std::wstring reason;
  // The chain stops at the first refusal, so reason names that guard and the later ones are not
  // tried. Guards already in place stay there, but the lifetime guard is switched on only when all
  // four succeeded.
  if (InstallDebugRenderPatch(catalogue, reason) && InstallGuiPatch(image.base, catalogue, reason) &&
      InstallRendererSetupHook(image.base, reason) && InstallLifetimeGuard(catalogue, reason)) {
    EnableLifetimeGuard(true);
    // Failure here is not fatal: overlapPasses stays on, and only frames with effect entities lose
    // the early release.
    if (!InstallHandleLookupHook(image.base, reason))
      LogLine(kWarn, L"Render thread: frames with effect entities are kept whole (" + reason + L")");
    return;
  }
  // Clearing this also rules out culling overlap, because InstallRenderThread tests both flags
  // before it calls InstallCullingGuards.
  g.config.overlapPasses = false;
  LogLine(kWarn, L"Render thread: passes do not overlap the next frame (" + reason + L"); the present still does");
}

// The check first: when it cannot be patched the palettes are not tried either.
bool InstallMeshAnimationPatches(const HostImage& image, std::wstring& reason) {
  if (g.config.patchAnimationCheck && !mesh::PatchSkeletonJobCheck(image, reason)) return false;
  return !g.config.mainThreadPalettes || mesh::InstallMainThreadPalettes(image, g.mainThreadId, reason);
}

// Step 9: the guards that let a frame be released at the container update (or
// at its post).
void InstallCullingGuards(const HostImage& image, const VtableCatalogue& catalogue) {
  if (!g.config.patchAnimationCheck)
    LogLine(kWarn, L"Render thread: cMeshEntity's skeleton-job check left as it is (PatchAnimationCheck = false): "
                   L"characters on screen miss animation updates");
  if (!g.config.mainThreadPalettes)
    LogLine(kWarn, L"Render thread: bone palettes built by culling beside the next tick (MainThreadPalettes = false): "
                   L"animated meshes can show a T-pose for a frame");
  std::wstring reason;
  if (!InstallMeshAnimationPatches(image, reason) || !InstallContainerGuard(image, catalogue, reason)) {
    g.config.overlapCulling = false;
    g.config.releaseAtPost = false;
    LogLine(kWarn, L"Render thread: culling does not overlap the next frame (" + reason + L"); the passes still do");
    return;
  }
  SetDeletionCallback(ForgetEntity);
  if (g.config.releaseAtPost && !InstallFrustumHook(image.base, reason)) {
    g.config.releaseAtPost = false;
    LogLine(kWarn, L"Render thread: frames are released at the container update (" + reason + L")");
  }
}

// Slot by slot: 61 and 62 replaced, the unguarded ones left, every other
// slot through its guard thunk to what it held (which may be another of our
// thunks). Returns the number guarded, or -1 with the reason.
int PatchVtable(void** vtable, uint32_t slots, std::wstring& reason) {
  // Counts only the slots that went through a guard thunk. With 63 slots, two are replaced and
  // eight are left alone, so the result is 53.
  int guarded = 0;
  for (uint32_t i = 0; i < slots; ++i) {
    void* old = vtable[i];
    const void* value = nullptr;
    if (i == kPostRenderSlot) {
      // The old pointer is saved before WriteSlot overwrites the slot, which is the only place it
      // can be read from.
      g.slot62 = reinterpret_cast<SlotFunction>(old);
      value = reinterpret_cast<const void*>(Slot62Replacement);
    } else if (i == kPresentSlot) {
      g.slot61 = reinterpret_cast<SlotFunction>(old);
      value = reinterpret_cast<const void*>(Slot61Replacement);
    } else if (IsUnguarded(i)) {
      continue;
    } else {
      value = SetGuardTarget(g.guards, i, old);
      ++guarded;
    }
    // Null means the thunk block gave no thunk for this slot. On a failure the slots below i stay
    // patched; the caller then returns before it sets g.installed, and without that flag calls are
    // routed to the game's code.
    if (value == nullptr || !WriteSlot(&vtable[i], value)) {
      reason = L"cannot patch cLowLevelGraphicsSDL slot " + std::to_wstring(i);
      return -1;
    }
  }
  return guarded;
}

}  // namespace
}  // namespace render_core

using namespace render_core;

bool InstallRenderThread(const HostImage& image, const RenderThreadConfig& config, std::wstring& reason) {
  g.hostBase = image.base;
  g.mainThreadId = FindMainThread();
  g.config = config;
  // Two threads sharing one CPU must not spin for each other.
  if (g.config.affinityKind == kAffinitySame) g.config.mainSpinMicros = g.config.renderSpinMicros = 0;

  if (!ResolveSdl()) {
    reason = L"SDL2.dll GL context exports not found";
    return false;
  }
  const int renderAllCheck = CheckSite(kRenderAllSite, reason);
  if (renderAllCheck == kCodeMismatch) return false;
  const int dispatchCheck = CheckSite(kUpdaterDispatchSite, reason);
  if (dispatchCheck == kCodeMismatch) return false;

  const VtableCatalogue catalogue = BuildVtableCatalogue(image);
  const VtableRecord* graphics = FindVtable(catalogue, kGraphicsClass, 0);
  if (graphics == nullptr || graphics->slotCount <= kPostRenderSlot) {
    reason = L"cLowLevelGraphicsSDL vtable not found";
    return false;
  }

  if (g.config.overlapPasses) InstallPassGuards(image, catalogue);

  if (!CreateGuardThunks(g.guards, graphics->slotCount, SlotObserver, reason)) return false;
  SetGuardOwner(g.guards, g.mainThreadId);
  if (!CreateRingEvents()) {
    reason = L"cannot create the render thread's events";
    return false;
  }
  if (!StartRenderThread()) {
    reason = L"cannot create the render thread";
    return false;
  }
  g.mainThreadQuery = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, g.mainThreadId);

  if (g.config.overlapCulling && g.config.overlapPasses)
    InstallCullingGuards(image, catalogue);
  else
    g.config.overlapCulling = false;
  if (!g.config.overlapCulling) g.config.releaseAtPost = false;

  void* renderAll = reinterpret_cast<void*>(image.base + kRenderAllSite.rva);
  void* dispatch = reinterpret_cast<void*>(image.base + kUpdaterDispatchSite.rva);
  if (!CreateHook(renderAll, reinterpret_cast<void*>(RenderAllReplacement), reinterpret_cast<void**>(&g.renderAll),
                  L"cScene::RenderAll", reason) ||
      !CreateHook(dispatch, reinterpret_cast<void*>(DispatchReplacement), reinterpret_cast<void**>(&g.dispatch),
                  L"updater dispatch", reason))
    return false;

  const int guarded = PatchVtable(reinterpret_cast<void**>(graphics->vtable), graphics->slotCount, reason);
  if (guarded < 0) return false;

  SetWindowReport(WindowReportSlot::kRenderThread, RenderThreadReport);
  g.installed.store(true, std::memory_order_release);
  InstallLineInput line;
  line.renderAllChained = renderAllCheck == kCodeChainable;
  line.dispatchChained = dispatchCheck == kCodeChainable;
  line.guarded = static_cast<uint32_t>(guarded);
  line.slots = graphics->slotCount;
  line.mainSpinMicros = g.config.mainSpinMicros;
  line.renderSpinMicros = g.config.renderSpinMicros;
  line.affinityKind = g.config.affinityKind;
  line.overlapCulling = g.config.overlapCulling;
  line.overlapPasses = g.config.overlapPasses;
  line.releaseAtPost = g.config.releaseAtPost;
  line.asyncPresent = g.config.asyncPresent;
  LogNarrow(kInfo, FormatInstallLine(line));
  return true;
}

}  // namespace tamrisk
