#pragma once
// The focus override: sessions without a person at the keyboard make the game
// believe its window is shown and focused, so that it neither pauses nor
// ignores input while another window is in front. It wraps the game's imports
// of SDL_GetWindowFlags, SDL_GetMouseFocus and SDL_GetKeyboardFocus; once on,
// it stays on for the process.
#include <cstdint>
#include <string>

#include "host/host_image.h"
#include "session/session_config.h"

namespace tamrisk {

// The imports it wraps, in this order.
inline constexpr char kFocusImportModule[] = "SDL2.dll";
inline constexpr const char* kFocusImports[3] = {"SDL_GetWindowFlags", "SDL_GetMouseFocus", "SDL_GetKeyboardFocus"};

constexpr uint32_t kSdlWindowHidden = 0x8;
constexpr uint32_t kSdlWindowMinimized = 0x40;
constexpr uint32_t kSdlWindowInputFocus = 0x200;
constexpr uint32_t kSdlWindowMouseFocus = 0x400;

// The window flags as the overridden game sees them.
constexpr uint32_t OverriddenWindowFlags(uint32_t flags) {
  return (flags & ~(kSdlWindowHidden | kSdlWindowMinimized)) | kSdlWindowInputFocus | kSdlWindowMouseFocus;
}

// Playback, AutoLoad, and RecordFromSave sessions that stop by themselves.
inline bool WantsFocusOverride(const SessionConfig& config) {
  return config.mode == kSessionPlayback ||
         (config.mode == kSessionRecord &&
          (!config.autoLoad.empty() || (config.recordFromSave && config.autoRecordSeconds > 0)));
}

#if defined(_WIN32)
// Wraps the three imports; the override goes on only once all three are in
// place, so a failed install leaves the game seeing its real focus.
bool InstallFocusOverride(const HostImage& image, std::wstring& reason);
// The last window the game asked the flags of while the override is on; null before.
void* RememberedGameWindow();
#endif

}  // namespace tamrisk
