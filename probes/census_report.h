#pragma once
// The census's report texts: the window's ".census.csv" rows and its two log
// lines, the slot table (".census.slots.csv") and the callers
// (".census.callers.csv"). Counters are u32 that wrap; a window's count is the
// difference from the previous window's value modulo 2^32.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "probes/census_callers.h"
#include "probes/census_slot.h"

namespace tamrisk {

inline constexpr int kCensusPhases = 8;

// Tab, line feed, carriage return, double quote and comma become spaces, "/"
// becomes "\".
std::string CsvSafeName(std::string_view name);

// The file name after the last "\" or "/", characters above 127 as "?".
std::string ModuleFileName(std::wstring_view path);

std::string CensusSlotsText(const std::vector<CensusSlot>& slots, std::uint64_t hostBase, std::uint64_t hostSize);

// The module that contains an address: its file name and base; "?" and 0 when none.
struct CallerModule {
  std::string name = "?";
  std::uint64_t base = 0;
};
using CallerModuleOf = std::function<CallerModule(std::uint64_t address)>;

std::string CensusCallersText(const CallerTable& callers, const std::vector<CensusSlot>& slots,
                              const CallerModuleOf& moduleOf);

struct CensusWindowInput {
  std::uint64_t window = 0;
  double elapsedSeconds = 0;
  std::uint64_t frames = 0;
  std::uint64_t ticks = 0;
  std::uint32_t glewPatched = 0;
  std::uint32_t glewPointers = 0;
  std::uint32_t glewInitCalls = 0;
  std::uint64_t callerOverflow = 0;
};

struct CensusWindowText {
  std::string rows;        // ".census.csv", only slots with a call in the window
  std::string activeLine;  // "  census active vtable slots: ..."
  std::string glLine;      // "  census GL calls per frame (main/other): ..."
};

// The reporter's memory of the previous window: 16 counters per slot and the
// GLEW count the slots file was last written for.
class CensusWindowCounts {
 public:
  // One kind per slot, in slot order.
  explicit CensusWindowCounts(std::vector<std::uint8_t> kinds);

  // True at the first call and whenever glewPatched differs from the last call's.
  bool SlotsFileDue(std::uint32_t glewPatched);

  // main and other: 8 counters per slot, written by other threads meanwhile.
  CensusWindowText Close(const CensusWindowInput& input, const std::uint32_t* main, const std::uint32_t* other);

 private:
  std::vector<std::uint8_t> kinds_;
  std::vector<std::uint32_t> previous_;  // main then other, 16 per slot
  bool slotsWritten_ = false;
  std::uint32_t slotsGlewPatched_ = 0;
};

}  // namespace tamrisk
