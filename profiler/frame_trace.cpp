/*
 * Gathers one record from zone ends on the main thread and, when the frame zone ends, stamps it
 * with swap time, marker and engine timing and pushes it into the ring. Child times must arrive
 * before the frame zone's own end, which commits the record and then clears it. A pass without
 * children only adds to the spin figures carried by the next frame.
 */
#include "profiler/frame_trace.h"

namespace tamrisk {

FrameTrace::FrameTrace() : ownedRing_(std::make_unique<FrameRing>()), ring_(ownedRing_.get()) {}

void FrameTrace::AddZoneTime(uint32_t column, uint64_t inclusive) {
  if (column < 1 || column > kFrameColumnCount) return;
  record_.zoneTime[column - 1] += inclusive;
  if (column == kColumnGameLoop) ++record_.ticks;
  if (column == kColumnRenderAll) record_.rendered = 1;
}

bool FrameTrace::CloseMovedTime(uint64_t now) {
  if (movedStamp_ == 0) return false;
  const uint64_t moved = now > movedStamp_ ? now - movedStamp_ : 0;
  record_.zoneTime[kColumnVariableUpdate - 1] += moved;
  movedTotal_ += moved;
  movedStamp_ = 0;
  return true;
}

void FrameTrace::OnFrameZoneEnd(uint64_t begin, uint64_t end, uint64_t exclusive, uint64_t overhead,
                                uint64_t inclusive, bool hadChildren) {
  if (!hadChildren) {
    ++spinCount_;
    spinTime_ += inclusive;
    return;
  }
  if (IsActive()) {
    record_.begin = begin;
    record_.end = end;
    // Moved time was already credited to the variable-update column, so it comes off here: 500
    // exclusive with 120 moved leaves 380. The clamp keeps the unsigned subtraction from wrapping.
    record_.engineExclusive = exclusive > movedTotal_ ? exclusive - movedTotal_ : 0;
    record_.overhead = overhead;
    record_.spinCount = spinCount_;
    record_.spinTime = spinTime_;
    Commit();
  }
  record_ = FrameRecord{};
  movedTotal_ = 0;
  spinCount_ = 0;
  spinTime_ = 0;
}

void FrameTrace::Commit() {
  const uint64_t swapTotal = swapTime_.load(std::memory_order_relaxed);
  record_.swapTime = swapTotal - swapTimeTaken_;
  swapTimeTaken_ = swapTotal;
  record_.marker = GetMarker();
  record_.sessionTick = GetSessionTick();
  FrameEngineTiming timing;
  if (timingReader_ && timingReader_(timing)) {
    record_.rate = timing.rate;
    record_.passLimit = timing.passLimit;
    record_.limitFps = timing.limitFps;
  }
  if (!ring_->TryPush(record_)) dropped_.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace tamrisk
