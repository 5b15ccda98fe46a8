#pragma once
// The guards that keep the game's data safe while a split frame is in flight:
// containers, deletions, the effect lists of the debug-render callback and the
// GUI queue. Installed by the render thread's install; each acts only on the
// main thread (or, for the effect patches, in split frames on the render thread).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/generated_thunks.h"
#include "host/guard_thunks.h"
#include "host/host_image.h"
#include "host/rtti_catalogue.h"
#include "render/guard_sites.h"

namespace tamrisk::render_core {

// Container guard (container_guard_win.cpp).
bool InstallContainerGuard(const HostImage& image, const VtableCatalogue& catalogue, std::wstring& reason);
bool ContainerGuardInstalled();
void ApplyHeldMoves();

// Lifetime guard (lifetime_guard_win.cpp): installed off, switched on once the
// pass guards are all in.
bool InstallLifetimeGuard(const VtableCatalogue& catalogue, std::wstring& reason);
void EnableLifetimeGuard(bool on);
void SetDeletionCallback(void (*callback)(void* object));

// Effect patches (effect_patches_win.cpp).
bool InstallDebugRenderPatch(const VtableCatalogue& catalogue, std::wstring& reason);
bool InstallHandleLookupHook(uint64_t hostBase, std::wstring& reason);
bool CanSplit();
size_t OutlineCount();
void CaptureEffects(bool withOutlineSetup, uint64_t job);
void EffectStep();
// Reporter thread: the session-tick lines that follow the report line.
std::vector<std::string> EffectTickLines();

// GUI patch (gui_patch_win.cpp).
bool InstallGuiPatch(uint64_t hostBase, const VtableCatalogue& catalogue, std::wstring& reason);
bool GuiPatchInstalled();
void GuiOnDrawStep();  // updater dispatch type 2, main thread

// Checks the site's code (another mod's jump in front is chained) and creates
// its hook, disabled; a mismatch gives the site's own reason.
bool HookGuardSite(uint64_t hostBase, const GuardSite& guard, void* detour, void** trampoline, std::wstring& reason);

// Hooks the site with the block's thunk as the detour; the thunk then goes on
// to the hook's trampoline.
bool HookSiteThroughThunk(uint64_t hostBase, const CodeSite& site, GuardThunkBlock& block, uint32_t thunk,
                          std::wstring& reason);

// An install's refusal: sets the reason, returns false.
inline bool Refuse(std::wstring& reason, std::wstring text) {
  reason = std::move(text);
  return false;
}

// The function a slot reaches, looking through the thunks this plugin wrote
// (the census or another guard may have taken the slot first).
inline uint64_t SlotTarget(uint64_t vtable, uint32_t slot) {
  return GeneratedThunks().FinalTarget(reinterpret_cast<const uint64_t*>(vtable)[slot]);
}

}  // namespace tamrisk::render_core
