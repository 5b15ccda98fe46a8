// The container guard: while a frame's culling reads the renderable
// containers, the main thread's container methods wait for the frame to pass
// its Setup, and objects that move are held back and applied afterwards, in
// order. The render thread's container update is the culling release point.
#include <windows.h>

#include "core/log.h"
#include "host/code_check.h"
#include "host/guard_thunks.h"
#include "host/patch_slot.h"
#include "profiler/clock.h"
#include "render/guard_sites.h"
#include "render/held_moves.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"

namespace tamrisk::render_core {
namespace {

using UpdateFunction = uint64_t (*)(void*, void*, void*, void*);
using MovedFunction = uint64_t (*)(void* object, void* argument);

// Room for the moves of a long tick; a tick that moves more waits for the
// frame's Setup instead of allocating in the hook.
constexpr size_t kHeldMovesCapacity = 4096;
constexpr uint32_t kItems = 12;  // item 0: UpdateContainer

GuardThunkBlock g_block;
// Filled at install; item 0 never gets a bit, so UpdateContainer takes the waiting path.
uint32_t g_queryItems = 0;  // bit per item
HeldMoves g_held;
UpdateFunction g_update = nullptr;
MovedFunction g_moved = nullptr;
bool g_installed = false;

// Lets query items go on at once and only counts those that fall in a pending split frame. Any
// other item waits for the pass release first.
void Observer(uint32_t item, void*, void*) {
  if (g_queryItems >> item & 1) {
    if (SplitFramePending()) Bump(g.overlap.queriesInWindow);
    return;
  }
  if (SplitFramePending()) {
    const uint64_t t0 = ReadTsc();
    WaitForPassRelease();
    Bump(g.overlap.containerWaits);
    Bump(g.overlap.containerWaitTicks, ReadTsc() - t0);
  }
  // Needed without a pending frame too: moves held earlier must land before the container method
  // goes on, or it would work on outdated objects.
  ApplyHeldMoves();
}

// Forwards every call to the game's update and differs only in what follows: a call on the render
// thread also releases the frame.
uint64_t UpdateReplacement(void* manager, void* b, void* c, void* d) {
  if (OnMainThread()) {
    Bump(g.overlap.mainUpdates);
    return g_update(manager, b, c, d);
  }
  const uint64_t result = g_update(manager, b, c, d);
  if (OnRenderThread()) {
    Bump(g.overlap.renderUpdates);
    // Comes after g_update has returned, so the main thread is not let go while that update is
    // still running.
    ReleaseAtContainerUpdate();
  }
  return result;
}

// Holds a main-thread move while a split frame is pending, and otherwise performs it at once.
// Calls from other threads go straight to the game.
uint64_t MovedReplacement(void* object, void* argument) {
  if (!OnMainThread()) return g_moved(object, argument);
  if (SplitFramePending()) {
    if (g_held.Append(object, argument)) {
      Bump(g.overlap.movesHeld);
      // The caller gets 0, because the game's function has not run yet; its result is dropped when
      // the move is applied later.
      return 0;
    }
    WaitForPassRelease();
  }
  // Older moves go first: with A and B held and C arriving now, the game sees A, B, C.
  ApplyHeldMoves();
  return g_moved(object, argument);
}

// moreThan is a slot index, so the table needs at least one slot beyond that number: index 4
// passes with 5 slots and fails with 4.
const VtableRecord* FindManagerVtable(const VtableCatalogue& catalogue, int32_t offset, uint32_t moreThan) {
  const VtableRecord* record = FindVtable(catalogue, kContainerManager, offset);
  return record != nullptr && record->slotCount > moreThan ? record : nullptr;
}

}  // namespace

bool ContainerGuardInstalled() { return g_installed; }

// Calls the game's function through g_moved and not through the vtable, so an applied move cannot
// be held again.
void ApplyHeldMoves() {
  const size_t applied = g_held.ApplyAll([](void* object, void* argument) { g_moved(object, argument); });
  if (applied > 0) Bump(g.overlap.movesApplied, applied);
}

// Checks the vtables, slot targets and code bytes before anything is patched, so a mismatch found
// there leaves the game's tables and code as they were.
bool InstallContainerGuard(const HostImage& image, const VtableCatalogue& catalogue, std::wstring& reason) {
  const VtableRecord* manager = FindManagerVtable(catalogue, 0, kManagerUpdateSlot);
  const VtableRecord* movedTable = FindManagerVtable(catalogue, 16, kManagerMovedSlot);
  if (manager == nullptr || movedTable == nullptr)
    return Refuse(reason, L"cRenderableContainer_Manager vtables not found");
  if (SlotTarget(manager->vtable, kManagerUpdateSlot) != image.base + kManagerUpdateRva ||
      SlotTarget(movedTable->vtable, kManagerMovedSlot) != image.base + kManagerMovedRva)
    return Refuse(reason, L"the container manager's update or moved-object slot is not this build's (or another mod "
                          L"redirects it)");
  if (!MatchCode(reinterpret_cast<const void*>(image.base + kUpdateContainerSite.site.rva),
                 kUpdateContainerSite.site.pattern))
    return Refuse(reason, kUpdateContainerSite.mismatch);

  // Entry 0 stays null, because item 0 is hooked at a code site and has no vtable slot. Items 1 to
  // 11 come from kContainerSlots, shifted by one.
  void** slots[kItems] = {};
  for (uint32_t i = 0; i < std::size(kContainerSlots); ++i) {
    const ContainerSlot& item = kContainerSlots[i];
    const VtableRecord* record = FindVtable(catalogue, item.className, item.offset);
    if (record == nullptr || item.slot >= record->slotCount)
      return Refuse(reason, L"container vtable missing for " + WidenAscii(item.className));
    slots[i + 1] = reinterpret_cast<void**>(record->vtable) + item.slot;
    if (item.query) g_queryItems |= 1u << (i + 1);
  }
  if (!g_held.Reserve(kHeldMovesCapacity)) return Refuse(reason, L"cannot reserve the held moves");

  if (!CreateGuardThunks(g_block, kItems, Observer, reason)) return false;
  // Owner and enabled state are set before the first slot is patched, as calls can come through
  // the thunks from then on.
  SetGuardOwner(g_block, g.mainThreadId);
  SetGuardEnabled(g_block, true);
  // Starts at 1 to skip the null entry. The slot's old content is read as an argument before
  // WriteSlot replaces it, so the thunk receives the previous method as its target.
  for (uint32_t i = 1; i < kItems; ++i)
    if (!WriteSlot(slots[i], SetGuardTarget(g_block, i, *slots[i])))
      return Refuse(reason, L"cannot patch a container vtable slot");
  if (!HookSiteThroughThunk(image.base, kUpdateContainerSite.site, g_block, 0, reason)) return false;

  void** updateSlot = reinterpret_cast<void**>(manager->vtable) + kManagerUpdateSlot;
  void** movedSlot = reinterpret_cast<void**>(movedTable->vtable) + kManagerMovedSlot;
  // Both originals are stored before either slot is written, since a replacement may be called as
  // soon as its slot points to it and would otherwise jump through null.
  g_update = reinterpret_cast<UpdateFunction>(*updateSlot);
  g_moved = reinterpret_cast<MovedFunction>(*movedSlot);
  if (!WriteSlot(updateSlot, reinterpret_cast<const void*>(UpdateReplacement)) ||
      !WriteSlot(movedSlot, reinterpret_cast<const void*>(MovedReplacement)))
    return Refuse(reason, L"cannot patch the container manager's vtables");
  g_installed = true;
  LogLine(kInfo, L"Container guard: the render thread's container update releases the main thread; " +
                     std::to_wstring(kItems - 1) +
                     L" container methods and UpdateContainer wait for Setup, moved objects are held until then");
  return true;
}

}  // namespace tamrisk::render_core
