#pragma once
// Installing the input-by-game-time merge of a playback.
#include <atomic>
#include <cstdint>

namespace tamrisk {

#if defined(_WIN32)
// Checks and hooks BeginInputUpdate, logging the outcome; false (a warning
// logged) leaves the playback's input following ticks.
bool InstallFollowGameTime(uintptr_t hostBase, std::atomic<uint64_t>& framesMerged);
#endif

}  // namespace tamrisk
