#pragma once
// Input that follows game time: before the engine takes the next recorded
// frame of its input playback, a tick that covers more than one recorded step
// of game time takes the frames it covers, merged into the one it will take.
//
// The engine's list, as the game lays it out: the low-level input holds the
// sentinel node of a doubly linked list of frames (+80) and the frames left in
// it (+88, u64), of the recording's total (+96, i32). A node is {next, previous,
// record}; a record holds two accumulating counters (+0, +4), two values (+8,
// +12), two bytes (+16, +17) and its own event list (sentinel +24, count +32,
// nodes of the same layout). The list belongs to the game's allocator: merged
// nodes are unlinked, never freed, and only the main thread touches the list.
#include <atomic>
#include <cstdint>

namespace tamrisk {

namespace input_list {
constexpr uint32_t kNodeNext = 0;
constexpr uint32_t kNodePrevious = 8;
constexpr uint32_t kNodeRecord = 16;
constexpr uint32_t kRecordCounterA = 0;
constexpr uint32_t kRecordCounterB = 4;
constexpr uint32_t kRecordValueA = 8;
constexpr uint32_t kRecordValueB = 12;
constexpr uint32_t kRecordByteA = 16;
constexpr uint32_t kRecordByteB = 17;
constexpr uint32_t kRecordEvents = 24;
constexpr uint32_t kRecordEventCount = 32;
}  // namespace input_list

struct MergeClock {
  double gameClock = 0;    // the engine's game clock, seconds
  double stepSeconds = 0;  // the length of the tick about to run
  double rate = 0;         // recorded frames per second (the tick rate)
};

class InputByGameTime {
 public:
  explicit InputByGameTime(std::atomic<uint64_t>& framesMerged) : framesMerged_(framesMerged) {}

  // Main thread, inside BeginInputUpdate, while the playback runs unpaused.
  void BeforeFrameTaken(uintptr_t lowLevelInput, const MergeClock& clock);

 private:
  std::atomic<uint64_t>& framesMerged_;
  double playbackStartClock_ = 0;  // the game clock when the first frame was taken
};

// The list's second frame into its first: counters added, values and bytes
// taken, events appended; the second node unlinked and the count lowered.
// False, changing nothing, when the list holds fewer than two frames.
bool MergeSecondFrameIntoFirst(uintptr_t lowLevelInput);

}  // namespace tamrisk
