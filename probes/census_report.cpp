/*
 * Turns the census's counters, slot table and caller records into CSV text and log lines, leaving
 * the writing of them to the caller. At the end of a window, Close subtracts the counters it
 * remembers from the live ones, passes each changed slot to AddSlot and formats the phase sums
 * with ActiveLine and GlLine. Each Close moves the remembered baseline, so it must run once per
 * window, with arrays in the slot order given to the constructor.
 */
#include "probes/census_report.h"

#include "profiler/text_append.h"
#include "profiler/zone_names.h"

namespace tamrisk {
namespace {

// A window without ticks or frames gives 0 instead of infinity or NaN; 300 calls over 120 frames
// give 2.5.
double PerCount(std::uint64_t calls, std::uint64_t count) {
  return count == 0 ? 0.0 : static_cast<double>(calls) / static_cast<double>(count);
}

// Per phase over a window.
struct PhaseSums {
  // Counts slots, not calls: a slot adds one for each phase in which it was called, whichever
  // thread called it.
  std::uint64_t activeVcallSlots[kCensusPhases] = {};
  std::uint64_t vcallMain[kCensusPhases] = {};
  std::uint64_t vcallOther[kCensusPhases] = {};
  std::uint64_t glMain[kCensusPhases] = {};
  std::uint64_t glOther[kCensusPhases] = {};
};

// Elements 0 to 7 are the main thread's phases and 8 to 15 the other threads', so phase 2 reads
// elements 2 and 10.
void AddSlot(PhaseSums& sums, std::uint8_t kind, const std::uint32_t (&difference)[2 * kCensusPhases]) {
  for (int p = 0; p < kCensusPhases; ++p) {
    const std::uint32_t main = difference[p];
    const std::uint32_t other = difference[kCensusPhases + p];
    if (kind == kCensusVcall) {
      if (main != 0 || other != 0) ++sums.activeVcallSlots[p];
      sums.vcallMain[p] += main;
      sums.vcallOther[p] += other;
    } else {
      // Every kind except vcall lands here, so GLEW and SDL calls are part of the GL line.
      sums.glMain[p] += main;
      sums.glOther[p] += other;
    }
  }
}

std::string ActiveLine(const PhaseSums& sums, const CensusWindowInput& input) {
  std::string line = "  census active vtable slots:";
  for (int p = 0; p < kCensusPhases; ++p)
    AppendFormat(line, " %s %llu", PhaseName(static_cast<std::uint8_t>(p)),
                 static_cast<unsigned long long>(sums.activeVcallSlots[p]));
  // Tick calls are divided by ticks and render calls by frames. Virtual calls of the other phases
  // appear only in the CSV rows.
  AppendFormat(line, " | vcalls per tick %.0f (+%.0f off main), per frame in render %.0f (+%.0f)",
               PerCount(sums.vcallMain[kPhaseTick], input.ticks), PerCount(sums.vcallOther[kPhaseTick], input.ticks),
               PerCount(sums.vcallMain[kPhaseRender], input.frames),
               PerCount(sums.vcallOther[kPhaseRender], input.frames));
  return line;
}

std::string GlLine(const PhaseSums& sums, const CensusWindowInput& input) {
  std::string line = "  census GL calls per frame (main/other):";
  for (int p = 0; p < kCensusPhases; ++p) {
    if (sums.glMain[p] == 0 && sums.glOther[p] == 0) continue;
    AppendFormat(line, " %s %.1f/%.1f", PhaseName(static_cast<std::uint8_t>(p)),
                 PerCount(sums.glMain[p], input.frames), PerCount(sums.glOther[p], input.frames));
  }
  AppendFormat(line, " | GLEW pointers %u/%u patched, glewInit calls %u, caller overflow %llu", input.glewPatched,
               input.glewPointers, input.glewInitCalls, static_cast<unsigned long long>(input.callerOverflow));
  return line;
}

}  // namespace

// The CSV writers put names in unquoted, so a comma as in "pair<int,float>" would shift the later
// columns. Characters are replaced one for one, which keeps the length.
std::string CsvSafeName(std::string_view name) {
  std::string safe(name);
  for (char& c : safe) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == ',') c = ' ';
    else if (c == '/') c = '\\';
  }
  return safe;
}

std::string ModuleFileName(std::wstring_view path) {
  const std::size_t slash = path.find_last_of(L"\\/");
  const std::wstring_view file = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  std::string name;
  name.reserve(file.size());
  for (wchar_t c : file) name.push_back(static_cast<std::uint32_t>(c) > 127 ? '?' : static_cast<char>(c));
  return name;
}

std::string CensusSlotsText(const std::vector<CensusSlot>& slots, std::uint64_t hostBase, std::uint64_t hostSize) {
  std::string text = "slot,kind,vtable_rva,offset,index,target_rva,target,name\n";
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const CensusSlot& slot = slots[i];
    // Import slots have no vtable; without this case 0 - hostBase would wrap to a huge RVA.
    const std::uint64_t vtableRva = slot.vtable == 0 ? 0 : slot.vtable - hostBase;
    // Comparing the difference avoids an overflow of hostBase + hostSize. With base 0x140000000
    // and size 0x1000000, target 0x140001234 is inside and prints 1234; a target in another module
    // prints 0 and is told by its absolute address.
    const bool inHost = slot.target >= hostBase && slot.target - hostBase < hostSize;
    AppendFormat(text, "%zu,%s,%llx,%u,%u,%llx,%llx,", i, CensusKindName(slot.kind),
                 static_cast<unsigned long long>(vtableRva), static_cast<std::uint32_t>(slot.offset), slot.index,
                 static_cast<unsigned long long>(inHost ? slot.target - hostBase : 0),
                 static_cast<unsigned long long>(slot.target));
    text += CsvSafeName(slot.name);
    text += '\n';
  }
  return text;
}

std::string CensusCallersText(const CallerTable& callers, const std::vector<CensusSlot>& slots,
                              const CallerModuleOf& moduleOf) {
  std::string text = "slot,name,phase,thread,module,caller_rva,caller,count\n";
  callers.ForEachUsed([&](const CallerRecord& record) {
    const std::string name = record.slot < slots.size() ? CsvSafeName(slots[record.slot].name) : "?";
    const CallerModule module = moduleOf(record.caller);
    const std::uint64_t rva = module.base == 0 ? 0 : record.caller - module.base;
    // The low three bits of phaseWord are the phase and bit 3 marks a thread other than main: 10
    // is phase 2, "other".
    AppendFormat(text, "%u,%s,%s,%s,%s,%llx,%llx,%llu\n", record.slot, name.c_str(),
                 PhaseName(static_cast<std::uint8_t>(record.phaseWord & 7)),
                 (record.phaseWord & 8) != 0 ? "other" : "main", module.name.c_str(),
                 static_cast<unsigned long long>(rva), static_cast<unsigned long long>(record.caller),
                 static_cast<unsigned long long>(record.count));
  });
  return text;
}

// previous_ takes its size from kinds_, not from the moved-from parameter, which relies on kinds_
// being declared first. It starts at zero, so the first Close reports the counters' full values.
CensusWindowCounts::CensusWindowCounts(std::vector<std::uint8_t> kinds)
    : kinds_(std::move(kinds)), previous_(kinds_.size() * 2 * kCensusPhases, 0) {}

bool CensusWindowCounts::SlotsFileDue(std::uint32_t glewPatched) {
  // The flag is needed because a first call with 0 patched pointers would equal the initial count.
  // Asking also marks the file as written, so the caller has to write it on true.
  const bool due = !slotsWritten_ || glewPatched != slotsGlewPatched_;
  slotsWritten_ = true;
  slotsGlewPatched_ = glewPatched;
  return due;
}

CensusWindowText CensusWindowCounts::Close(const CensusWindowInput& input, const std::uint32_t* main,
                                           const std::uint32_t* other) {
  PhaseSums sums;
  TextBuffer rows;
  for (std::size_t slot = 0; slot < kinds_.size(); ++slot) {
    // Slot 3 starts at element 48 here, but at element 24 in each of the two live arrays.
    std::uint32_t* previous = previous_.data() + slot * 2 * kCensusPhases;
    std::uint32_t difference[2 * kCensusPhases];
    std::uint32_t any = 0;
    for (int i = 0; i < 2 * kCensusPhases; ++i) {
      const std::uint32_t* cell = i < kCensusPhases ? main + slot * kCensusPhases + i
                                                    : other + slot * kCensusPhases + (i - kCensusPhases);
      // Read once into a local, so the difference and the new baseline agree; a call counted after
      // this load falls into the next window instead of being lost.
      const std::uint32_t now = __atomic_load_n(cell, __ATOMIC_RELAXED);
      // A counter that went from 4294967290 to 5 gives 11.
      difference[i] = now - previous[i];  // modulo 2^32
      previous[i] = now;
      // An OR is zero only if all sixteen differences are; a 32-bit sum could wrap to zero and
      // drop an active slot.
      any |= difference[i];
    }
    if (any == 0) continue;
    AddSlot(sums, kinds_[slot], difference);
    rows.AppendUnsigned(input.window);
    rows.Append(',');
    rows.AppendFixed(input.elapsedSeconds, 3);
    rows.Append(',');
    rows.AppendUnsigned(slot);
    for (std::uint32_t count : difference) {
      rows.Append(',');
      rows.AppendUnsigned(count);
    }
    rows.Append('\n');
  }
  return {std::string(rows.View()), ActiveLine(sums, input), GlLine(sums, input)};
}

}  // namespace tamrisk
