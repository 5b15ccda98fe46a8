/*
 * Lets one playback tick take several recorded input frames when it covers more game time than one
 * recorded step. BeforeFrameTaken works out which frames fall due before the tick ends, and for
 * each of them MergeSecondFrameIntoFirst folds the second frame of the list into the first. The
 * lists are the game's own rings with a sentinel node, edited in place without guards, so they
 * must be valid and untouched by other threads meanwhile.
 */
#include "session/input_merge.h"

#include <cstring>

#include "session/session_controller.h"

namespace tamrisk {

using namespace input_list;

namespace {

template <typename T>
T Load(uintptr_t address) {
  T value;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return value;
}

template <typename T>
void Store(uintptr_t address, T value) {
  std::memcpy(reinterpret_cast<void*>(address), &value, sizeof value);
}

uintptr_t Next(uintptr_t node) { return Load<uintptr_t>(node + kNodeNext); }

// Moves every event of `from`'s list to the end of `to`'s.
void AppendEvents(uintptr_t to, uintptr_t from) {
  const uint64_t moved = Load<uint64_t>(from + kRecordEventCount);
  const uintptr_t fromSentinel = Load<uintptr_t>(from + kRecordEvents);
  const uintptr_t toSentinel = Load<uintptr_t>(to + kRecordEvents);
  // With no events the sentinel points at itself, and splicing it in would tie the two rings
  // together.
  if (moved == 0 || fromSentinel == 0 || toSentinel == 0) return;
  const uintptr_t first = Next(fromSentinel);
  const uintptr_t last = Load<uintptr_t>(fromSentinel + kNodePrevious);
  const uintptr_t toLast = Load<uintptr_t>(toSentinel + kNodePrevious);
  // Relinks the chain by its two ends without copying a node, keeping the order: 1, 2 and then 3
  // gives 1, 2, 3. If the target is empty, toLast is its sentinel and the same stores still work.
  Store(toLast + kNodeNext, first);
  Store(first + kNodePrevious, toLast);
  Store(last + kNodeNext, toSentinel);
  Store(toSentinel + kNodePrevious, last);
  // Leaves the source a valid empty ring; otherwise both records would lead to the same nodes.
  Store(fromSentinel + kNodeNext, fromSentinel);
  Store(fromSentinel + kNodePrevious, fromSentinel);
  Store(to + kRecordEventCount, Load<uint64_t>(to + kRecordEventCount) + moved);
  Store<uint64_t>(from + kRecordEventCount, 0);
}

}  // namespace

bool MergeSecondFrameIntoFirst(uintptr_t lowLevelInput) {
  const uintptr_t sentinel = Load<uintptr_t>(lowLevelInput + session_field::kInputFrameList);
  const uintptr_t firstNode = Next(sentinel);
  const uintptr_t secondNode = Next(firstNode);
  if (firstNode == sentinel || secondNode == sentinel) return false;
  const uintptr_t a = Load<uintptr_t>(firstNode + kNodeRecord);
  const uintptr_t b = Load<uintptr_t>(secondNode + kNodeRecord);
  // The counters add up over both frames, while the values and bytes below are replaced by those
  // of the later frame.
  Store(a + kRecordCounterA, Load<uint32_t>(a + kRecordCounterA) + Load<uint32_t>(b + kRecordCounterA));
  Store(a + kRecordCounterB, Load<uint32_t>(a + kRecordCounterB) + Load<uint32_t>(b + kRecordCounterB));
  Store(a + kRecordValueA, Load<uint32_t>(b + kRecordValueA));
  Store(a + kRecordValueB, Load<uint32_t>(b + kRecordValueB));
  Store(a + kRecordByteA, Load<uint8_t>(b + kRecordByteA));
  Store(a + kRecordByteB, Load<uint8_t>(b + kRecordByteB));
  AppendEvents(a, b);
  const uintptr_t third = Next(secondNode);
  // With only two frames in the list, third is the sentinel, and these stores close the ring
  // around the first node.
  Store(firstNode + kNodeNext, third);
  Store(third + kNodePrevious, firstNode);
  const uintptr_t remaining = lowLevelInput + session_field::kInputFramesRemaining;
  // Must keep step with the list, because BeforeFrameTaken derives the frame index from this
  // count.
  Store(remaining, Load<uint64_t>(remaining) - 1);
  return true;
}

void InputByGameTime::BeforeFrameTaken(uintptr_t lowLevelInput, const MergeClock& clock) {
  const uint64_t remaining = Load<uint64_t>(lowLevelInput + session_field::kInputFramesRemaining);
  const int32_t total = Load<int32_t>(lowLevelInput + session_field::kInputFrameCount);
  if (clock.rate <= 0 || remaining == 0 || total <= 0) return;
  // No frame has been taken yet, so this tick's clock becomes the zero point for all due times.
  if (remaining == static_cast<uint64_t>(total)) playbackStartClock_ = clock.gameClock;
  // Frame k is due k / rate seconds after the first was taken; this tick takes
  // frame `next - 1` and may take every later one due before it ends.
  const double limit = clock.gameClock + clock.stepSeconds - 0.01 / clock.rate;
  // With 100 frames in total and 98 remaining, this tick takes frame 2, so the first candidate is
  // frame 3.
  uint64_t next = static_cast<uint64_t>(total) - remaining + 1;
  // At rate 60, start clock 0 and game clock 2/60, a step of 0.05 gives a limit of about 0.0832:
  // frames 3 (0.05) and 4 (0.0667) are merged, frame 5 (0.0833) is not. A step of exactly 1/60
  // merges nothing, as the small margin in the limit absorbs rounding.
  for (uint64_t left = remaining; left >= 2; --left, ++next) {
    const double due = static_cast<double>(next) / clock.rate + playbackStartClock_;
    if (!(limit > due) || !MergeSecondFrameIntoFirst(lowLevelInput)) return;
    framesMerged_.fetch_add(1, std::memory_order_relaxed);
  }
}

}  // namespace tamrisk
