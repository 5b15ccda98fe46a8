/*
 * Picks the earliest thread in one pass; the strict comparison keeps the first of equal times.
 */
#include "host/main_thread.h"

namespace tamrisk {

std::uint32_t PickEarliestThread(std::span<const ThreadCreation> threads) {
  const ThreadCreation* earliest = nullptr;
  for (const ThreadCreation& thread : threads) {
    if (earliest == nullptr || thread.creationTime < earliest->creationTime) earliest = &thread;
  }
  return earliest != nullptr ? earliest->threadId : 0;
}

}  // namespace tamrisk
