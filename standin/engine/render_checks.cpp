/*
 * Holds the shared check counters and tick counts, and decides whether a read of a marked
 * structure overlapped a write. A ReadScope copies the mark when it is built, and Intact compares
 * that copy with the mark as it is now.
 */
#include "standin/engine/render_checks.h"

#include "standin/engine/arena.h"

namespace standin {
namespace {

std::atomic<std::uint64_t> g_ticksStarted{0};
std::atomic<std::uint64_t> g_ticksEnded{0};

}  // namespace

RenderChecks& Checks() {
  static RenderChecks checks;
  return checks;
}

ReadScope::ReadScope(const WriteMark& mark)
    : mark_(mark),
      version_(mark.version.load(std::memory_order_acquire)),
      busy_(mark.busy.load(std::memory_order_acquire)) {}

bool ReadScope::Intact() {
  const std::uint32_t version = mark_.version.load(std::memory_order_acquire);
  const std::uint32_t busy = mark_.busy.load(std::memory_order_acquire);
  // The version catches a write that began and ended in between: WriteScope bumps it twice, so 4
  // becomes 6 although busy is 0 at both ends.
  const bool intact = busy_ == 0 && busy == 0 && version == version_;
  // A scope counts at most one fault, however often Intact is called.
  if (!intact && !counted_) {
    counted_ = true;
    const bool freed = version == kPoisonWord || busy == kPoisonWord;
    Count(freed ? Checks().dead : Checks().torn);
  }
  return intact;
}

void NoteTickStart() { g_ticksStarted.fetch_add(1, std::memory_order_acq_rel); }
void NoteTickEnd() { g_ticksEnded.fetch_add(1, std::memory_order_acq_rel); }
std::uint64_t TicksStarted() { return g_ticksStarted.load(std::memory_order_acquire); }
std::uint64_t TicksEnded() { return g_ticksEnded.load(std::memory_order_acquire); }
bool TickRunning() {
  return g_ticksStarted.load(std::memory_order_acquire) != g_ticksEnded.load(std::memory_order_acquire);
}

}  // namespace standin
