// The lifetime guard: deleting destructors of renderables and GPU resources
// wait, on the main thread, for a frame the render thread still draws.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/log.h"
#include "host/code_check.h"
#include "host/guard_thunks.h"
#include "host/patch_slot.h"
#include "profiler/clock.h"
#include "render/deleting_destructor.h"
#include "render/guard_sites.h"
#include "render/render_core_win.h"
#include "render/render_guards_win.h"
#include "render/render_thread.h"

namespace tamrisk::render_core {
namespace {

struct GuardedVtable {
  int32_t offset;      // of the sub-object whose vtable it is
  uint32_t className;  // index into g_classNames
};

GuardThunkBlock g_block;
// Indexed by thunk number: the install adds to this list and to its own list of records together,
// so entry i describes thunk i.
std::vector<GuardedVtable> g_vtables;
std::vector<std::string> g_classNames;
void (*g_onDeletion)(void* object) = nullptr;

// Reader handed to IsDeletingDestructor. Readability is checked before the copy, so an address
// that cannot be read gives false instead of a fault.
bool ReadCode(uint64_t address, uint8_t* out, size_t length, void*) {
  if (!IsReadable(reinterpret_cast<const void*>(address), length)) return false;
  std::memcpy(out, reinterpret_cast<const void*>(address), length);
  return true;
}

bool IsLifetimeClass(const VtableRecord& record) {
  return std::any_of(std::begin(kLifetimeClasses), std::end(kLifetimeClasses),
                     [&](const char* name) { return IsOrDerivesFrom(record, name); });
}

// A class with several vtables, one for each sub-object, keeps a single entry, which is why the
// size of g_classNames serves as the class count in the install's log line.
uint32_t ClassIndex(const std::string& name) {
  const auto found = std::find(g_classNames.begin(), g_classNames.end(), name);
  if (found != g_classNames.end()) return static_cast<uint32_t>(found - g_classNames.begin());
  g_classNames.push_back(name);
  return static_cast<uint32_t>(g_classNames.size() - 1);
}

// Runs before the destructor that the thunk leads to. The callback and the deletion count come
// first and apply to each deletion; the wait statistics below are touched only when the main
// thread really had to wait.
void Observer(uint32_t index, void*, void* firstArgument) {
  const GuardedVtable& guarded = g_vtables[index];
  // A destructor called through a sub-object's vtable receives the sub-object's address. With
  // offset 16, an argument of 0x1010 gives the callback the whole object at 0x1000.
  if (g_onDeletion != nullptr) g_onDeletion(static_cast<uint8_t*>(firstArgument) - guarded.offset);
  Bump(g.overlap.deletions);
  const uint64_t t0 = ReadTsc();
  if (!WaitForFrameInFlight()) return;
  const uint64_t waited = ReadTsc() - t0;
  Bump(g.overlap.deletionWaits);
  Bump(g.overlap.deletionWaitTicks, waited);
  if (waited > g.overlap.longestDeletionWaitTicks)
    __atomic_store_n(&g.overlap.longestDeletionWaitTicks, waited, __ATOMIC_RELAXED);
  // Ticks to milliseconds: at 3 GHz, 1.5e9 ticks are 500 ms, which is still not logged; only
  // longer waits are.
  const double ms = static_cast<double>(waited) * 1e3 / TscHz();
  if (ms > 500)
    LogNarrow(kWarn, FormatNarrow("Lifetime guard: deleting a %s waited %.0f ms for the render thread",
                                  g_classNames[guarded.className].c_str(), ms));
}

}  // namespace

void EnableLifetimeGuard(bool on) {
  // The install leaves the enabling to this call. Without a created thunk block there is nothing
  // to switch, so the call does nothing.
  if (g_block.base != nullptr) SetGuardEnabled(g_block, on);
}

void SetDeletionCallback(void (*callback)(void* object)) { g_onDeletion = callback; }

bool InstallLifetimeGuard(const VtableCatalogue& catalogue, std::wstring& reason) {
  std::vector<const VtableRecord*> guarded;
  uint32_t leftAlone = 0;
  for (const VtableRecord& record : catalogue) {
    if (record.slotCount < 1 || !IsLifetimeClass(record)) continue;
    // Slot 0 is replaced only when its code is recognised as a deleting destructor. Other matching
    // vtables are counted and logged but stay as they are.
    if (IsDeletingDestructor(SlotTarget(record.vtable, 0), ReadCode, nullptr)) {
      guarded.push_back(&record);
      g_vtables.push_back({record.offset, ClassIndex(record.className)});
    } else {
      ++leftAlone;
      LogNarrow(kInfo, FormatNarrow("Lifetime guard: %s +%d: slot 0 is not a deleting destructor; not guarded",
                                    record.className.c_str(), record.offset));
    }
  }
  if (guarded.empty()) return Refuse(reason, L"no renderable or GPU resource vtables found");
  if (!CreateGuardThunks(g_block, static_cast<uint32_t>(guarded.size()), Observer, reason)) return false;
  SetGuardOwner(g_block, g.mainThreadId);
  for (uint32_t i = 0; i < guarded.size(); ++i) {
    void** slot = reinterpret_cast<void**>(guarded[i]->vtable);
    // SetGuardTarget receives the slot's old value before WriteSlot replaces it, so thunk i
    // already knows the real destructor when the vtable starts to lead to it.
    if (!WriteSlot(slot, SetGuardTarget(g_block, i, *slot)))
      return Refuse(reason, L"cannot patch a destructor slot of " + WidenAscii(guarded[i]->className));
  }
  LogNarrow(kInfo, FormatNarrow("Lifetime guard: deleting destructors of %llu classes (%llu vtables) wait for the "
                                "render thread while a frame is in flight; %u vtables left alone",
                                static_cast<unsigned long long>(g_classNames.size()),
                                static_cast<unsigned long long>(guarded.size()), leftAlone));
  return true;
}

}  // namespace tamrisk::render_core
