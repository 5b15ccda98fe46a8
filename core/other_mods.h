#pragma once
// Other mods the plugin looks for in the process by their file names: the
// frame-rate mods, which own the game's tick rate while they are loaded.
namespace tamrisk {

inline constexpr wchar_t kRilmontModule[] = L"Rilmont.asi";
inline constexpr wchar_t kMossgateModule[] = L"Mossgate.asi";

}  // namespace tamrisk
