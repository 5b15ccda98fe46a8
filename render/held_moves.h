#pragma once
// Moved objects held back while a split frame's culling may still read the
// renderable containers: the main thread appends (object, argument) pairs
// instead of moving them, and applies them in order once the frame has passed
// Setup. Main thread only. Both buffers are reserved at install, so holding a
// move never allocates; a full list refuses the move (the caller then waits
// and moves it directly).
#include <cstddef>
#include <memory>

namespace tamrisk {

class HeldMoves {
 public:
  // Allocates room for capacity moves in each of the two buffers. False when
  // the memory cannot be had, or while moves are held or being applied.
  bool Reserve(size_t capacity);

  // False when full (or nothing was reserved); never allocates.
  bool Append(void* object, void* argument);

  size_t Size() const { return pendingCount_; }
  size_t Capacity() const { return capacity_; }

  // Takes the whole list, then calls call(object, argument) for each move in
  // the order appended; returns how many. The list is taken first, so a call
  // that appends adds to the next batch, and one that applies (re-entering
  // this) finds nothing to apply.
  template <typename Call>
  size_t ApplyAll(Call call) {
    if (applying_ || pendingCount_ == 0) return 0;
    applying_ = true;
    pending_.swap(batch_);
    const size_t count = pendingCount_;
    pendingCount_ = 0;
    for (size_t i = 0; i < count; ++i) call(batch_[i].object, batch_[i].argument);
    applying_ = false;
    return count;
  }

  // The two buffers (their roles swap at each ApplyAll), for checking that
  // they stay the ones reserved.
  const void* BufferA() const { return pending_.get(); }
  const void* BufferB() const { return batch_.get(); }

 private:
  struct Move {
    void* object;
    void* argument;
  };
  std::unique_ptr<Move[]> pending_;  // appended to
  std::unique_ptr<Move[]> batch_;    // being applied
  size_t pendingCount_ = 0;
  size_t capacity_ = 0;
  bool applying_ = false;
};

}  // namespace tamrisk
