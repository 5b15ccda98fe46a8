#pragma once
// Session ticks at which something happened, kept as at most 64 ranges
// [first, last] so a report can show when (e.g. the effect lists were drawn
// from a copy) without a line per tick. Not locked: the owner holds its lock.
#include <cstdint>
#include <string>
#include <vector>

namespace tamrisk {

class TickRanges {
 public:
  static constexpr int kMaxRanges = 64;

  // Negative ticks are ignored. A tick from the last range's first to one past
  // its last extends it; any other tick starts a range while there is room.
  void Record(int32_t tick);
  bool Empty() const { return count_ == 0; }
  // "5-7,9": a range as its first tick, or first-last when they differ.
  std::string Format() const;
  void Clear() { count_ = 0; }

 private:
  struct Range {
    int32_t first;
    int32_t last;
  };
  Range ranges_[kMaxRanges] = {};
  int count_ = 0;
};

// The report's lines after the render thread's line: one for the glow list
// when it was drawn from a copy, one for outline setups (with the ticks where
// entries were removed, or "none"). Nothing for an empty list.
std::vector<std::string> FormatEffectTickLines(const TickRanges& glowDrawn, const TickRanges& outlineSetUp,
                                               const TickRanges& outlineRemoved);

}  // namespace tamrisk
