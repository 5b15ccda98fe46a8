#pragma once
// The character body hook: the on-ground grace fix and the player's body probe.
#include <string>

#include "host/host_image.h"

namespace tamrisk {

// Checks the vertical step (chaining behind another mod's jump) and the
// player's callback vtable, hooks the step, and with the probe creates
// ".charbody.csv" and registers the window report. A rate of 0 (or less)
// leaves the grace as the game counts it. False with the reason on a mismatch
// or when the hook cannot be created; nothing is then switched on.
bool InstallCharacterBody(const HostImage& image, bool probe, double fixRate, const std::wstring& basePath,
                          std::wstring& reason);

// Reporter thread, once per window while the probe is on: the totals to the
// log, the buffered rows to the file.
void CharacterBodyReport();

}  // namespace tamrisk
