/*
 * Turns a snapshot of the processor tables into one CPU mask per thread and words the log lines
 * about them. DecidePlacement starts with both threads on the current CPU, then moves one or both
 * as the kind asks; for kAffinityCores it tries the busy shares first and falls back to the next
 * core in table order. Masks are 64-bit sets with bit n for CPU n, and 0 means that no CPU was
 * found. No state is kept between calls, so the choice depends on the arguments alone.
 */
#include "render/thread_placement.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "core/wide_text.h"

namespace tamrisk {
namespace {

// The range check must come before the shift: shifting a 64-bit value by a negative count or by 64
// and more is undefined.
constexpr uint64_t CpuBit(int64_t cpu) { return cpu >= 0 && cpu < 64 ? uint64_t{1} << cpu : 0; }

// CPUs past the end of the share list count as idle.
double ShareOf(std::span<const double> shares, int cpu) {
  return static_cast<size_t>(cpu) < shares.size() ? shares[cpu] : 0.0;
}

// Each pass clears the lowest set bit, so mask 0b1100 adds CPU 2 and then CPU 3. The score is a
// sum, not an average: two CPUs at 0.01 each (0.02) rank behind a lone CPU at 0.015.
double ScoreOf(uint64_t mask, std::span<const double> shares) {
  double score = 0;
  for (uint64_t rest = mask; rest != 0; rest &= rest - 1) score += ShareOf(shares, std::countr_zero(rest));
  return score;
}

// The mask must not be empty: countr_zero(0) is 64, which is no CPU of the mask. The strict
// comparison leaves a tie to the lowest-numbered CPU.
int LeastBusyCpu(uint64_t mask, std::span<const double> shares) {
  int best = std::countr_zero(mask);
  for (uint64_t rest = mask; rest != 0; rest &= rest - 1) {
    const int cpu = std::countr_zero(rest);
    if (ShareOf(shares, cpu) < ShareOf(shares, best)) best = cpu;
  }
  return best;
}

// Needs a non-empty list, because the index is used to read the list afterwards. The first of
// equal maxima wins.
size_t BusiestCpu(std::span<const double> shares) {
  return static_cast<size_t>(std::max_element(shares.begin(), shares.end()) - shares.begin());
}

// The index of the core holding the CPU bit, or the table's size when none does.
size_t CoreIndexOf(std::span<const CoreRecord> cores, uint64_t cpuBit) {
  for (size_t i = 0; i < cores.size(); ++i)
    if (cores[i].mask & cpuBit) return i;
  return cores.size();
}

// Core mask 0b1100 with CPU bit 0b0100 leaves 0b1000. A CPU that no record holds counts as a core
// of its own, which gives 0.
uint64_t SiblingOf(std::span<const CoreRecord> cores, uint64_t cpuBit) {
  const size_t core = CoreIndexOf(cores, cpuBit);
  const uint64_t others = (core < cores.size() ? cores[core].mask : cpuBit) & ~cpuBit;
  return others & (~others + 1);  // lowest set bit, 0 when the core has no other CPU
}

// Wraps at the end of the table: from core 3 of 4 the next is (3 + 1) % 4 = 0. The result covers
// the whole core, and is 0 when there is no second core or the CPU is in no record.
uint64_t NextCoreAfter(std::span<const CoreRecord> cores, uint64_t cpuBit) {
  const size_t core = CoreIndexOf(cores, cpuBit);
  if (cores.size() < 2 || core == cores.size()) return 0;
  return cores[(core + 1) % cores.size()].mask;
}

}  // namespace

std::optional<Placement> ChooseByBusyShare(std::span<const CoreRecord> cores, std::span<const double> busyShares,
                                           std::optional<uint64_t> processMask) {
  if (busyShares.empty() || !processMask) return std::nullopt;

  // The best class among the cores the process may use, so that a process kept to
  // efficiency cores still gets a choice among them.
  int bestClass = -1;
  for (const CoreRecord& core : cores)
    if (core.mask & *processMask) bestClass = std::max<int>(bestClass, core.efficiencyClass);

  struct Candidate {
    uint64_t mask;
    double score;
  };
  std::vector<Candidate> candidates;
  for (const CoreRecord& core : cores) {
    const uint64_t usable = core.mask & *processMask;
    // Only the usable CPUs are scored, so load on a CPU outside the process mask does not count
    // against its core.
    if (usable != 0 && core.efficiencyClass == bestClass) candidates.push_back({usable, ScoreOf(usable, busyShares)});
  }
  // Each thread needs a core of its own; with fewer than two the caller falls back to table order.
  if (candidates.size() < 2) return std::nullopt;
  // Stable, so cores with equal scores stay in table order and the same input gives the same
  // choice.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score < b.score; });

  // The main thread gets one CPU, the render thread all usable CPUs of the second core. With cores
  // 0b0011 and 0b1100 and shares 0.04, 0.01, 0 and 0.02, the scores are 0.05 and 0.02: main goes
  // to CPU 2 (0b0100), render to 0b0011.
  const int mainCpu = LeastBusyCpu(candidates[0].mask, busyShares);
  const size_t busiest = BusiestCpu(busyShares);
  Placement placement;
  placement.mainMask = CpuBit(mainCpu);
  placement.renderMask = candidates[1].mask;
  placement.note = FormatNarrow(
      "; chosen by DPC and interrupt time since boot: main thread's CPU %.2f %%, render thread's core %.2f %%, "
      "busiest CPU %lu %.2f %%",
      ShareOf(busyShares, mainCpu) * 100, candidates[1].score * 100, static_cast<unsigned long>(busiest),
      busyShares[busiest] * 100);
  return placement;
}

std::optional<Placement> DecidePlacement(const PlacementInput& input) {
  if (!PinsThreads(input.kind)) return std::nullopt;
  const uint64_t current = CpuBit(input.currentCpu);
  // This is already the whole answer for kAffinitySame.
  Placement placement{current, current, {}};

  if (input.kind == kAffinitySibling) {
    // Without a second CPU in the core the render mask stays on the current CPU, and both threads
    // share it.
    if (const uint64_t sibling = SiblingOf(input.cores, current)) placement.renderMask = sibling;
  } else if (input.kind == kAffinityCores) {
    if (auto chosen = ChooseByBusyShare(input.cores, input.busyShares, input.processMask)) {
      placement = std::move(*chosen);
    } else if (const uint64_t next = NextCoreAfter(input.cores, current)) {
      placement.renderMask = next;
    }
    // The settings come last so that they override the automatic choice, each for its own thread;
    // a thread without one keeps the mask chosen above.
    if (input.mainCpu >= 0) placement.mainMask = CpuBit(input.mainCpu);  // 0 past CPU 63: the pin then fails
    if (input.renderMask != 0) placement.renderMask = input.renderMask;
    if (input.mainCpu >= 0 || input.renderMask != 0) placement.note += "; set by [RenderThread] MainCpu/RenderMask";
  }
  return placement;
}

// Equal masks are not enough: with 0b0011 for both, the threads can still run side by side. Two
// empty masks give false as well.
bool OnOneCpu(uint64_t mainMask, uint64_t renderMask) {
  return mainMask == renderMask && std::has_single_bit(mainMask);
}

std::string FormatPinnedLine(const Placement& placement, uint64_t previousMainMask, uint32_t cpu, bool oneCpu) {
  std::string line =
      FormatNarrow("Render thread: main thread pinned to CPU mask 0x%llX (was 0x%llX, on CPU %u), render thread to 0x%llX",
                   static_cast<unsigned long long>(placement.mainMask),
                   static_cast<unsigned long long>(previousMainMask), cpu,
                   static_cast<unsigned long long>(placement.renderMask));
  // Appended without a separator because the note's parts bring their own "; ".
  line += placement.note;
  if (oneCpu) line += "; both threads on one CPU: spins off";
  return line;
}

std::string FormatPinFailedLine(const char* thread, uint64_t mask, uint32_t error) {
  return FormatNarrow("Render thread: cannot pin the %s to CPU mask 0x%llX: error %lu", thread,
                      static_cast<unsigned long long>(mask), static_cast<unsigned long>(error));
}

}  // namespace tamrisk
