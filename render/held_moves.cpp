/*
 * Fills the pending side of a two-buffer list of moves; applying swaps the buffers, so both get
 * the same capacity.
 */
#include "render/held_moves.h"

#include <new>

namespace tamrisk {

bool HeldMoves::Reserve(size_t capacity) {
  if (applying_ || pendingCount_ > 0) return false;
  std::unique_ptr<Move[]> pending(new (std::nothrow) Move[capacity]);
  std::unique_ptr<Move[]> batch(new (std::nothrow) Move[capacity]);
  if (!pending || !batch) return false;
  // Reached only with both allocations made, so a failure keeps the old buffers.
  pending_ = std::move(pending);
  batch_ = std::move(batch);
  capacity_ = capacity;
  return true;
}

bool HeldMoves::Append(void* object, void* argument) {
  if (pendingCount_ >= capacity_) return false;
  pending_[pendingCount_++] = {object, argument};
  return true;
}

}  // namespace tamrisk
