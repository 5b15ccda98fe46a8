#pragma once
// The Newton probe's window: one row of ".newton.csv" and up to six log lines,
// from the differences of two snapshots.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "probes/newton_counters.h"

namespace tamrisk::newton {

struct NewtonWindowInput {
  uint64_t window = 0;  // the report window's number
  double elapsedSeconds = 0;
  double windowSeconds = 0;
  uint64_t ticks = 0;  // GameLoop zones of the window; 0 without the zone profiler
  std::string_view stepName = "base";
};

// What "per update" and "per tick" divide by: the window's updates, at least
// 1; the window's ticks, or that update divisor when the reporter passed none.
struct NewtonDivisors {
  double perUpdate = 1;
  double perTick = 1;
};
NewtonDivisors DivisorsOf(const NewtonSnapshot& window, uint64_t ticks);

// The 97 columns of ".newton.csv" with the line end.
std::string NewtonCsvRow(const NewtonWindowInput& input, const NewtonSnapshot& window);

// The lines for the log: the update, Newton's threads, the queries per tick,
// the callbacks per tick, the mutations, and the census once one has been taken.
std::vector<std::string> NewtonLogLines(const NewtonWindowInput& input, const NewtonSnapshot& window);

}  // namespace tamrisk::newton
