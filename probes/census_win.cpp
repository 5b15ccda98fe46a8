/*
 * Counts the game's calls by replacing function pointers with thunks, and reports the counts per
 * window. InstallCensus plans the slots, creates the thunk block, publishes g_census and g_route,
 * and only then patches, because a game thread can enter a thunk as soon as its slot is written.
 * Calls the block hands back go through CensusCall to the router, while WriteCensusWindow reads
 * the block's counters through g_counts. GLEW's pointers are set by glewInit, so they are patched
 * at install and again after each wrapped glewInit.
 */
#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

#include "core/log.h"
#include "core/wide_text.h"
#include "host/guarded_memory.h"
#include "host/imports.h"
#include "host/main_thread.h"
#include "host/patch_slot.h"
#include "host/rtti_catalogue.h"
#include "probes/census.h"
#include "probes/census_block_win.h"
#include "probes/census_exclusions.h"
#include "probes/census_glew.h"
#include "probes/census_modules_win.h"
#include "probes/census_plan.h"
#include "probes/census_report.h"
#include "probes/census_route.h"
#include "profiler/report_files.h"
#include "profiler/reporter.h"

namespace tamrisk {
namespace {

// Written by InstallCensus before any slot points at a thunk; read-only after,
// except GLEW's slot entries and targets (under g_glewLock).
struct Census {
  CensusBlock block;
  std::vector<CensusSlot> slots;
  std::vector<WatchedSlotTarget> watched;
  std::vector<GlewVariable> glew;
  CensusStats stats;
  std::uint64_t hostBase = 0;
  std::uint64_t hostSize = 0;
  std::wstring slotsPath;    // ".census.slots.csv"
  std::wstring callersPath;  // ".census.callers.csv"
};

// Stays null until InstallCensus is past its last failure return, and is not freed afterwards,
// since patched slots keep pointing into its block.
Census* g_census = nullptr;
CensusRoute g_route;
CallerTable g_callers;
bool g_active = false;

SRWLOCK g_glewLock = SRWLOCK_INIT;
std::atomic<std::uint32_t> g_glewPatched{0};
std::atomic<std::uint32_t> g_glewInitCalls{0};
using GlewInit = std::uint32_t (*)();
GlewInit g_gameGlewInit = nullptr;

// Reporter thread only.
CensusWindowCounts* g_counts = nullptr;
ReportHandle g_slotsFile = nullptr;
ReportHandle g_callersFile = nullptr;

void CensusCall(std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord, std::uint64_t firstArgument) {
  RouteCensusCall(g_route, slot, caller, phaseWord, firstArgument);
}

// Where the bytes of a host address live: the image may be a copy (tests).
std::uint8_t* HostPointer(const HostImage& image, std::uint64_t address) {
  // With base 0x140000000, address 0x140002000 becomes bytes + 0x2000. An address outside the
  // readable part is used as a live pointer.
  if (image.bytes != nullptr && address >= image.base && address - image.base < image.readableSize)
    return const_cast<std::uint8_t*>(image.bytes) + (address - image.base);
  return reinterpret_cast<std::uint8_t*>(address);
}

bool ReadWord(const void* address, std::uint64_t& value) { return GuardedRead(address, &value, sizeof value); }

bool ReadGlewVariable(std::uint64_t address, std::uint64_t& value) {
  return ReadWord(reinterpret_cast<const void*>(address), value);
}

// The slot's current value becomes the thunk's target; the thunk goes into the slot.
bool PatchSlot(Census& census, std::uint8_t* slotBytes, std::uint32_t slot) {
  // A failed read returns before anything changes. The thunk gets its target while WriteSlot's
  // argument is evaluated, so it can forward from the moment the slot leads to it. If the write
  // fails, the slot table still shows the target.
  std::uint64_t current = 0;
  if (!ReadWord(slotBytes, current)) return false;
  census.slots[slot].target = current;
  return WriteSlot(slotBytes, SetCensusTarget(census.block, slot, current));
}

// Serves both the counted slots, numbered from 0, and the watched ones, numbered from firstSlot;
// planned[i] always becomes slot firstSlot + i.
void PatchVtableSlots(Census& census, const HostImage& image, const VtableCatalogue& catalogue,
                      const std::vector<PlannedVtableSlot>& planned, std::uint32_t firstSlot, bool watched) {
  for (std::uint32_t i = 0; i < planned.size(); ++i) {
    const VtableRecord& record = catalogue[planned[i].record];
    const std::uint32_t slot = firstSlot + i;
    // This assignment resets target to 0, so it has to come before PatchSlot, which fills it in.
    census.slots[slot] = {kCensusVcall, planned[i].index, record.offset, record.vtable, 0, record.className};
    // Vtable entries are 8 bytes wide: index 5 lies at vtable + 40.
    if (PatchSlot(census, HostPointer(image, record.vtable + 8ull * planned[i].index), slot)) {
      // Watched slots are included in slotsPatched as well as in their own count.
      ++census.stats.slotsPatched;
      if (watched) ++census.stats.watched;
    } else {
      ++census.stats.failed;
    }
  }
}

void PatchImports(Census& census, const HostImage& image, const CensusPlan& plan) {
  for (std::uint32_t k = 0; k < plan.Imports(); ++k) {
    const PlannedImport& import = plan.imports[k];
    const std::uint32_t slot = plan.ImportSlotNumber(k);
    census.slots[slot].kind = import.kind;
    census.slots[slot].name = import.name;
    std::uint8_t* entry = HostPointer(image, import.slot);
    // A GLEW import holds the address of a variable that in turn holds the function pointer. The
    // import entry is left alone and the variable is queued for PatchGlewPointers. One whose
    // address is unreadable or 0 is not queued, yet still counts in glewPointers.
    if (import.kind == kCensusGlew) {
      ++census.stats.glewPointers;
      std::uint64_t variable = 0;
      if (ReadWord(entry, variable) && variable != 0) census.glew.push_back({variable, slot});
      continue;
    }
    if (PatchSlot(census, entry, slot)) {
      ++census.stats.glImports;
    } else {
      ++census.stats.failed;
    }
  }
}

// Runs once at install and then on whichever thread calls glewInit. Each pass adds to the running
// total, and a changed total makes the next window rewrite the slots file.
void PatchGlewPointers() {
  Census& census = *g_census;
  const GlewPatchTarget target{ReadGlewVariable, &census.block.layout, census.block.at.code, census.block.Targets(),
                               &census.slots};
  AcquireSRWLockExclusive(&g_glewLock);
  const std::uint32_t patched = PatchGlewVariables(census.glew, target);
  g_glewPatched.fetch_add(patched);
  ReleaseSRWLockExclusive(&g_glewLock);
}

std::uint32_t GlewInitWrapper() {
  // The game's glewInit has to run first, because it stores the function pointers that are then
  // patched. Patching follows whatever the result is, and the result is passed on unchanged.
  const std::uint32_t result = g_gameGlewInit();
  g_glewInitCalls.fetch_add(1);
  PatchGlewPointers();
  return result;
}

void WrapGlewInit(const HostImage& image, std::uint64_t importSlot) {
  std::uint8_t* entry = HostPointer(image, importSlot);
  std::uint64_t current = 0;
  bool wrapped = false;
  if (ReadWord(entry, current) && current != 0) {
    // Stored before the import is rewritten, since GlewInitWrapper calls through it as soon as the
    // game reaches the wrapper.
    g_gameGlewInit = reinterpret_cast<GlewInit>(current);
    wrapped = WriteSlot(entry, reinterpret_cast<const void*>(&GlewInitWrapper));
  }
  if (!wrapped)
    LogLine(kWarn, L"Census: glewInit import could not be wrapped; GLEW calls are counted only if the game "
                   L"initialised GLEW before the census");
}

void WriteCensusSlots(Census& census) {
  // Only building the text needs the lock; the file is written after its release, so a glewInit on
  // a game thread does not wait for the disk.
  AcquireSRWLockShared(&g_glewLock);
  const std::string text = CensusSlotsText(census.slots, census.hostBase, census.hostSize);
  ReleaseSRWLockShared(&g_glewLock);
  RewriteReport(g_slotsFile, census.slotsPath, text);
}

// The whole table is written anew each window, so these counts are not per-window differences like
// the census rows.
void WriteCensusCallers(Census& census) {
  const std::string text = CensusCallersText(g_callers, census.slots, FindCallerModule);
  RewriteReport(g_callersFile, census.callersPath, text);
}

}  // namespace

// Each false return comes before the first patch and leaves g_census as it was. From the first
// patch on, a slot that can't be patched is only counted in stats.failed and the install still
// succeeds.
bool InstallCensus(const HostImage& image, const CensusConfig& config, std::wstring& reason) {
  if (g_census != nullptr) {
    reason = L"the census is installed already";
    return false;
  }
  const std::vector<std::string> exclusions = SplitExclusions(config.exclude);
  VtableCatalogue catalogue;
  if (config.virtualCalls) catalogue = BuildVtableCatalogue(image);
  std::vector<ImportSlot> imports;
  if (config.gl) imports = ListImports(image);
  const CensusPlan plan = PlanCensus(config.virtualCalls ? &catalogue : nullptr, config.gl ? &imports : nullptr,
                                     exclusions, config.watchClasses);
  if (plan.NothingToInstrument()) {
    reason = L"nothing to instrument (no RTTI vtables or GL imports found)";
    return false;
  }

  auto census = std::make_unique<Census>();
  if (!CreateCensusBlock(plan.Vcalls(), plan.Imports(), plan.Watched(), CensusCall, census->block, reason))
    return false;
  *census->block.MainThreadWord() = FindMainThread();
  *census->block.PhaseByte() = 0;
  // Sized once for all slots, because the patch functions index into it by slot number.
  census->slots.resize(plan.SlotCount());
  census->hostBase = image.base;
  census->hostSize = image.imageSize;
  census->slotsPath = config.basePath + L".census.slots.csv";
  census->callersPath = config.basePath + L".census.callers.csv";
  census->stats.vtables = plan.vtables;
  census->stats.excluded = plan.excluded;
  census->stats.leftForRilmont = plan.leftForRilmont;
  // Keeps the order of plan.watched, because RouteCensusCall finds an entry by slot number minus
  // firstWatched.
  for (const PlannedVtableSlot& slot : plan.watched)
    census->watched.push_back({slot.watchPosition, catalogue[slot.record].offset});

  // The call-back's routes are complete before the first thunk is reachable.
  g_census = census.release();
  // With 100 counted slots and 20 imports, calls from slot 120 on go to the watch and lower ones
  // to g_callers. The route keeps a raw pointer into the watched vector, which must not grow after
  // this.
  g_route = CensusRoute{plan.Vcalls() + plan.Imports(), g_census->watched.data(),
                        static_cast<std::uint32_t>(g_census->watched.size()), config.watch, &g_callers};

  PatchVtableSlots(*g_census, image, catalogue, plan.counted, 0, false);
  PatchVtableSlots(*g_census, image, catalogue, plan.watched, plan.WatchedSlotNumber(0), true);
  PatchImports(*g_census, image, plan);
  if (g_census->stats.glewPointers > 0) {
    PatchGlewPointers();
    if (plan.glewInitSlot != 0) WrapGlewInit(image, plan.glewInitSlot);
  }

  // Collected after patching, when the imports' kinds have been filled in. The vector's length is
  // also the number of slots Close walks.
  std::vector<std::uint8_t> kinds;
  kinds.reserve(g_census->slots.size());
  for (const CensusSlot& slot : g_census->slots) kinds.push_back(slot.kind);
  g_counts = new CensusWindowCounts(std::move(kinds));
  g_slotsFile = CreateRewrittenReportFile(g_census->slotsPath);
  g_callersFile = CreateRewrittenReportFile(g_census->callersPath);
  g_active = true;
  // Registered last, because WriteCensusWindow returns early without g_active and uses g_counts
  // and both file handles.
  SetWindowReport(WindowReportSlot::kCensus, WriteCensusWindow);
  return true;
}

std::wstring CensusInstalledLine() {
  if (g_census == nullptr) return L"Census not installed";
  const CensusStats& s = g_census->stats;
  // The GLEW count is read when the line is made, so "set already" fits the install only if no
  // later glewInit has run.
  return WidenAscii(FormatNarrow(
      "Census installed: %u vtables (%u excluded), %u slots patched, %u left for the Rilmont, %u failed; "
      "%u GL/SDL imports, %u GLEW pointers (%u set already); main thread %u",
      s.vtables, s.excluded, s.slotsPatched, s.leftForRilmont, s.failed, s.glImports, s.glewPointers,
      g_glewPatched.load(), *g_census->block.MainThreadWord()));
}

bool IsCensusActive() { return g_active; }

CensusStats GetCensusStats() {
  if (g_census == nullptr) return {};
  CensusStats stats = g_census->stats;
  // These three go on changing after the install and are kept outside the stored stats, so they
  // are filled into the copy here.
  stats.glewPatched = g_glewPatched.load();
  stats.glewInitCalls = g_glewInitCalls.load();
  stats.callerOverflow = g_callers.Overflow();
  return stats;
}

const std::vector<CensusSlot>& GetCensusSlots() {
  // A static empty vector, so the returned reference stays valid before an install too.
  static const std::vector<CensusSlot> kNone;
  return g_census == nullptr ? kNone : g_census->slots;
}

// Slot 5, phase 2 is element 42 of each array. The sixteen loads are separate, so values read
// while the game runs are not a snapshot of one instant.
bool ReadSlotCounters(uint32_t slot, uint32_t (&main)[8], uint32_t (&other)[8]) {
  if (g_census == nullptr || slot >= g_census->slots.size()) return false;
  for (int p = 0; p < 8; ++p) {
    main[p] = __atomic_load_n(&g_census->block.MainCounters()[8 * slot + p], __ATOMIC_RELAXED);
    other[p] = __atomic_load_n(&g_census->block.OtherCounters()[8 * slot + p], __ATOMIC_RELAXED);
  }
  return true;
}

uint8_t* CensusPhaseTarget() { return g_census == nullptr ? nullptr : g_census->block.PhaseByte(); }

uint32_t* CensusMainThreadTarget() { return g_census == nullptr ? nullptr : g_census->block.MainThreadWord(); }

void WriteCensusWindow(const WindowReportArgs& args) {
  if (!g_active) return;
  Census& census = *g_census;
  // Loaded once, so the decision to rewrite the slots file and the logged GLEW count use the same
  // number.
  const std::uint32_t glewPatched = g_glewPatched.load();
  if (g_counts->SlotsFileDue(glewPatched)) WriteCensusSlots(census);

  CensusWindowInput input;
  input.window = CurrentReportWindow();
  input.elapsedSeconds = args.elapsedSeconds;
  input.frames = args.frames;
  input.ticks = args.ticks;
  input.glewPatched = glewPatched;
  input.glewPointers = census.stats.glewPointers;
  input.glewInitCalls = g_glewInitCalls.load();
  input.callerOverflow = g_callers.Overflow();
  const CensusWindowText text =
      g_counts->Close(input, census.block.MainCounters(), census.block.OtherCounters());
  AppendReporterFile(ReportFileId::kCensus, text.rows);
  WriteCensusCallers(census);
  LogNarrow(kInfo, text.activeLine);
  LogNarrow(kInfo, text.glLine);
}

}  // namespace tamrisk
