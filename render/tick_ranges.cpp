/*
 * Folds a stream of ticks into ranges and prints them for a report. Record compares a tick with
 * the newest range only, so ranges stand in order of arrival and may overlap when ticks go back.
 */
#include "render/tick_ranges.h"

namespace tamrisk {

// Ticks 5, 6, 7, 9 become 5-7 and 9; a following 6 starts a third range.
void TickRanges::Record(int32_t tick) {
  if (tick < 0) return;
  if (count_ > 0) {
    Range& last = ranges_[count_ - 1];
    // last + 1 computed in 64 bits: a range ending at INT32_MAX must not wrap.
    if (tick >= last.first && static_cast<int64_t>(tick) <= static_cast<int64_t>(last.last) + 1) {
      if (tick > last.last) last.last = tick;
      return;
    }
  }
  // Once the table is full a new range is dropped, though the last one can still grow.
  if (count_ < kMaxRanges) ranges_[count_++] = {tick, tick};
}

std::string TickRanges::Format() const {
  std::string text;
  for (int i = 0; i < count_; ++i) {
    if (i > 0) text += ',';
    text += std::to_string(ranges_[i].first);
    if (ranges_[i].last != ranges_[i].first) {
      text += '-';
      text += std::to_string(ranges_[i].last);
    }
  }
  return text;
}

// Removals appear only within the setup line, so without a setup they are not reported.
std::vector<std::string> FormatEffectTickLines(const TickRanges& glowDrawn, const TickRanges& outlineSetUp,
                                               const TickRanges& outlineRemoved) {
  std::vector<std::string> lines;
  if (!glowDrawn.Empty()) lines.push_back("  effect glow list drawn at session ticks " + glowDrawn.Format());
  if (!outlineSetUp.Empty()) {
    lines.push_back("  effect outline list set up at session ticks " + outlineSetUp.Format() + " (entries removed at " +
                    (outlineRemoved.Empty() ? std::string("none") : outlineRemoved.Format()) + ")");
  }
  return lines;
}

}  // namespace tamrisk
