#pragma once
// The virtual-call census: every counted vtable slot, GL/SDL import and GLEW
// function pointer is redirected to a generated thunk that counts the call per
// phase and thread kind before it jumps on; slots of watched classes also call
// the field watch.
#include <cstdint>
#include <string>
#include <vector>

#include "host/host_image.h"
#include "probes/census_slot.h"
#include "profiler/window_reports.h"

namespace tamrisk {

// Called on the calling thread for every call through a watched class's slot:
// the class's position in the watch list, the object, the phase word.
using WatchCallback = void (*)(uint32_t classPosition, uint64_t object, uint32_t phaseWord);

struct CensusConfig {
  bool virtualCalls = true;
  bool gl = true;
  std::wstring exclude;                   // comma list of class-name patterns
  std::vector<std::string> watchClasses;  // the field watch's classes; empty without it
  WatchCallback watch = nullptr;
  std::wstring basePath;                  // ".census.slots.csv" and ".census.callers.csv" go beside it
};

// True when the census is active; the window report is then registered.
bool InstallCensus(const HostImage& image, const CensusConfig& config, std::wstring& reason);

// "Census installed: ..." with the counts of the installation.
std::wstring CensusInstalledLine();

// Where the zone profiler writes the current phase and the main thread's id.
uint8_t* CensusPhaseTarget();
uint32_t* CensusMainThreadTarget();

// The installation's counts and the run's GLEW and caller-table counts.
struct CensusStats {
  uint32_t vtables = 0;         // records in the catalogue
  uint32_t excluded = 0;        // records that matched an exclusion pattern
  uint32_t slotsPatched = 0;    // counted and watched vtable slots written
  uint32_t leftForRilmont = 0;  // entity slots neither patched nor counted
  uint32_t failed = 0;          // slots and imports that could not be written
  uint32_t watched = 0;         // watched vtable slots written
  uint32_t glImports = 0;       // GL and SDL imports written
  uint32_t glewPointers = 0;    // GLEW variables found
  uint32_t glewPatched = 0;
  uint32_t glewInitCalls = 0;
  uint64_t callerOverflow = 0;
};

bool IsCensusActive();
CensusStats GetCensusStats();
// The slot table, fixed after installation (GLEW targets change under the
// census's lock); empty before.
const std::vector<CensusSlot>& GetCensusSlots();
// A slot's counters by phase, on the main thread and on others; false for a
// slot outside the table.
bool ReadSlotCounters(uint32_t slot, uint32_t (&main)[8], uint32_t (&other)[8]);

// Reporter thread, once per window: the ".census.csv" rows, the callers and
// (when GLEW's pointers changed) the slot files, and the two lines.
void WriteCensusWindow(const WindowReportArgs& args);

}  // namespace tamrisk
