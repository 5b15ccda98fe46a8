#pragma once
// Finding the game's main thread: the process's earliest-created thread.
#include <cstdint>
#include <span>

namespace tamrisk {

struct ThreadCreation {
  std::uint32_t threadId = 0;
  std::uint64_t creationTime = 0;  // FILETIME units
};

// The id with the smallest creation time; on equal times the first listed
// wins; 0 for an empty list.
std::uint32_t PickEarliestThread(std::span<const ThreadCreation> threads);

#if defined(_WIN32)
// From a toolhelp snapshot of this process's threads; 0 when the snapshot
// fails or no thread's times can be read.
std::uint32_t FindMainThread();
#endif

}  // namespace tamrisk
