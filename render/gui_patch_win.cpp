// The GUI patch: the GUI queue is drawn by the frame, so while a frame is in
// flight its post-swap clear moves to the next OnDraw, and the queue's push and
// clear wait for the frame first.
#include <windows.h>

#include "host/code_check.h"
#include "host/guard_thunks.h"
#include "host/patch_slot.h"
#include "profiler/clock.h"
#include "render/guard_sites.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/render_thread.h"

namespace tamrisk::render_core {
namespace {

using PostSwapFunction = uint64_t (*)(void* gui);

GuardThunkBlock g_block;
PostSwapFunction g_postSwap = nullptr;
bool g_installed = false;
void* g_deferred = nullptr;  // the cGui whose post-swap clear waits for OnDraw

// Both queue thunks, push and clear, come through here. The index is ignored because each needs
// the same wait before it touches the queue, and only a call that waited is counted.
void QueueObserver(uint32_t, void*, void*) {
  if (WaitForFrameInFlight()) Bump(g.overlap.queueWaits);
}

// Stands in for slot 1 of the cGui vtable. Off the main thread, or with no frame in flight, the
// original runs at once; otherwise the gui is remembered for GuiOnDrawStep and 0 is returned in
// place of the original's result.
uint64_t PostSwapReplacement(void* gui) {
  if (OnMainThread() && FrameInFlight()) {
    g_deferred = gui;
    Bump(g.overlap.guiClearsMoved);
    return 0;
  }
  return g_postSwap(gui);
}

}  // namespace

bool GuiPatchInstalled() { return g_installed; }

bool InstallGuiPatch(uint64_t hostBase, const VtableCatalogue& catalogue, std::wstring& reason) {
  const VtableRecord* gui = FindVtable(catalogue, kGuiClass, 0);
  if (gui == nullptr || gui->slotCount <= 1) return Refuse(reason, L"cGui vtable not found");
  if (!MatchCode(reinterpret_cast<const void*>(SlotTarget(gui->vtable, 1)), kGuiPostSwapCode))
    return Refuse(reason, L"cGui's post-swap handler does not match this build's code");
  if (!MatchCode(reinterpret_cast<const void*>(hostBase + kGuiQueuePushSite.rva), kGuiQueuePushSite.pattern) ||
      !MatchCode(reinterpret_cast<const void*>(hostBase + kGuiQueueClearSite.rva), kGuiQueueClearSite.pattern))
    return Refuse(reason, L"the GUI queue's push or clear does not match this build's code");
  if (!CreateGuardThunks(g_block, 2, QueueObserver, reason)) return false;
  SetGuardOwner(g_block, g.mainThreadId);
  SetGuardEnabled(g_block, true);
  if (!HookSiteThroughThunk(hostBase, kGuiQueuePushSite, g_block, 0, reason) ||
      !HookSiteThroughThunk(hostBase, kGuiQueueClearSite, g_block, 1, reason))
    return false;
  void** slot = reinterpret_cast<void**>(gui->vtable) + 1;
  g_postSwap = reinterpret_cast<PostSwapFunction>(*slot);
  if (!WriteSlot(slot, reinterpret_cast<const void*>(PostSwapReplacement)))
    return Refuse(reason, L"cannot patch cGui's vtable");
  g_installed = true;
  return true;
}

void GuiOnDrawStep() {
  const uint64_t t0 = ReadTsc();
  if (WaitForFrameInFlight()) {
    Bump(g.overlap.onDrawWaits);
    Bump(g.overlap.onDrawWaitTicks, ReadTsc() - t0);
  }
  ReleaseHeld();
  if (void* gui = g_deferred) {
    // Emptied before the call so that one deferral gives one clear. The saved original is called
    // directly, as the replacement could defer the clear again.
    g_deferred = nullptr;
    g_postSwap(gui);
  }
}

}  // namespace tamrisk::render_core
