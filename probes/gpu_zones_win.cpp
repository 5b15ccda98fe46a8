// GPU zones on the render thread: timestamp queries at RenderAll and at every
// zone begin and end of one frame in 8, four query sets in turn, each read when
// it comes round again so that reading never waits for the GPU.
#include <windows.h>

#include "core/log.h"
#include "probes/gpu_zone_collect.h"
#include "probes/gpu_zones.h"
#include "probes/gpu_zones_report.h"
#include "probes/timed_frame_tls_win.h"
#include "profiler/profiler_api.h"
#include "profiler/reporter.h"
#include "profiler/window_reports.h"
#include "render/gl_loader.h"

namespace tamrisk {

namespace timed_frame_tls_detail {
// Sorted between the runtime's .tls$AAA and .tls$ZZZ: every thread gets a zeroed copy.
__attribute__((section(".tls$TAMRISK_GPU"), used)) uint8_t timedFlagTemplate;
}  // namespace timed_frame_tls_detail

namespace {

// A set is used for one timed frame in turn, so with one frame in 8 timed it normally comes round
// after 32 frames, which gives the GPU time to finish.
constexpr uint32_t kSets = 4;

// Query i stamps event i, and only the first count entries are in use. While pending is set,
// results are still to be read and the set must not be refilled.
struct QuerySet {
  uint32_t queries[kGpuQueriesPerSet] = {};
  GpuZoneEvent events[kGpuQueriesPerSet] = {};
  uint64_t count = 0;
  bool pending = false;
};

struct GlQueries {
  void(WINAPI* genQueries)(int32_t count, uint32_t* names) = nullptr;
  void(WINAPI* queryCounter)(uint32_t name, uint32_t target) = nullptr;
  void(WINAPI* getQueryObjectiv)(uint32_t name, uint32_t parameter, int32_t* value) = nullptr;
  void(WINAPI* getQueryObjectui64v)(uint32_t name, uint32_t parameter, uint64_t* value) = nullptr;
};

// Render thread only, apart from the totals and the enabled flag.
struct GpuZonesState {
  bool enabled = false;
  bool queriesReady = false;
  // Set when the GL functions are not to be had, so that later frames do not repeat the search.
  bool givenUp = false;
  bool overflow = false;
  uint64_t frameCounter = 0;
  uint32_t current = 0;
  GlQueries gl;
  QuerySet sets[kSets];
  uint64_t times[kGpuQueriesPerSet] = {};
};

GpuZonesState g_state;
GpuZoneTotals g_totals;
GpuZonesReporter g_reporter;

// Needs a current GL context on the calling thread, as wglGetProcAddress finds nothing without
// one; that is why it waits for the first timed frame.
bool PrepareQueries() {
  const HMODULE opengl = GetModuleHandleW(L"opengl32.dll");
  const auto getProcAddress = opengl ? reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(
                                           reinterpret_cast<void*>(GetProcAddress(opengl, "wglGetProcAddress")))
                                     : nullptr;
  if (getProcAddress == nullptr) return false;
  const auto driver = [&](const char* name) {
    void* address = reinterpret_cast<void*>(getProcAddress(name));
    // Some drivers signal a missing function with small non-null values, so a null test alone
    // would not do.
    return IsUsableProcAddress(address) ? address : nullptr;
  };
  GlQueries& gl = g_state.gl;
  if (!TakeGlFunction(gl.genQueries, driver("glGenQueries")) ||
      !TakeGlFunction(gl.queryCounter, driver("glQueryCounter")) ||
      !TakeGlFunction(gl.getQueryObjectiv, driver("glGetQueryObjectiv")) ||
      !TakeGlFunction(gl.getQueryObjectui64v, driver("glGetQueryObjectui64v")))
    return false;
  // Creates 4 x 1024 = 4096 query names once; the frames reuse them.
  for (QuerySet& set : g_state.sets) gl.genQueries(static_cast<int32_t>(kGpuQueriesPerSet), set.queries);
  return true;
}

// False while the set's last result is not there yet.
bool Collect(QuerySet& set) {
  if (set.count == 0) {
    set.pending = false;
    return true;
  }
  int32_t available = 0;
  // Asking about the last query is enough, since timestamp results become available in the order
  // they were issued.
  g_state.gl.getQueryObjectiv(set.queries[set.count - 1], kGlQueryResultAvailable, &available);
  // The set stays pending and unread, so the next timed frame asks for the same one again.
  if (available == 0) return false;
  for (uint64_t i = 0; i < set.count; ++i)
    g_state.gl.getQueryObjectui64v(set.queries[i], kGlQueryResult, &g_state.times[i]);
  CollectGpuZoneEvents(set.events, g_state.times, set.count, g_totals);
  set.pending = false;
  return true;
}

void Record(int32_t zone, bool begin) {
  QuerySet& set = g_state.sets[g_state.current];
  // The whole frame takes two of the 1024 entries, which leaves room for 511 zone pairs; beyond
  // that the frame is marked and EndTimedFrame drops it.
  if (set.count >= kGpuQueriesPerSet) {
    g_state.overflow = true;
    return;
  }
  g_state.gl.queryCounter(set.queries[set.count], kGlTimestamp);
  set.events[set.count] = {zone, static_cast<uint8_t>(begin ? 1 : 0)};
  ++set.count;
}

// Every zone begin and end of the threads other than the main one.
void ObserveZone(uint32_t node, bool begin) {
  // The flag is per thread and set only between BeginTimedFrame and EndTimedFrame, which keeps
  // zones of other threads away from g_state.
  if (ThisThreadTimedFlag() == 0) [[likely]]
    return;
  Record(static_cast<int32_t>(node), begin);
}

void GpuZonesReport(const WindowReportArgs& args) {
  const NodeCatalogue* nodes = ReporterCatalogue();
  // Leaves before the snapshot is taken, so the counts of this window show up in the next one that
  // has a catalogue.
  if (nodes == nullptr) return;
  const GpuZonesWindow window =
      g_reporter.Window(SnapshotGpuZones(g_totals), *nodes, CurrentReportWindow(), args.elapsedSeconds);
  if (!window.csv.empty()) AppendReporterFile(ReportFileId::kGpuZones, window.csv);
  LogNarrow(kInfo, window.line);
}

}  // namespace

bool InstallGpuZones() {
  g_state.enabled = true;
  SetWindowReport(WindowReportSlot::kGpuZones, GpuZonesReport);
  SetZoneObserver(ObserveZone);
  return true;
}

void BeginTimedFrame() {
  uint8_t& timed = ThisThreadTimedFlag();
  // Cleared first, so that each early return below leaves the frame untimed.
  timed = 0;
  if (!g_state.enabled || g_state.givenUp) return;
  // The counter is raised after the test: frames 0, 8 and 16 are timed.
  if (g_state.frameCounter++ % 8 != 0) return;
  if (!g_state.queriesReady) {
    if (!PrepareQueries()) {
      g_state.givenUp = true;
      return;
    }
    g_state.queriesReady = true;
  }
  QuerySet& set = g_state.sets[g_state.current];
  // Results of the set's earlier frame must be read before its queries are issued again; if they
  // are not ready, this frame is skipped rather than waited for.
  if (set.pending && !Collect(set)) {
    AddSingleWriter(g_totals.framesSkipped, 1);
    return;
  }
  set.count = 0;
  g_state.overflow = false;
  timed = 1;
  Record(kWholeFrameZone, true);
}

void EndTimedFrame() {
  uint8_t& timed = ThisThreadTimedFlag();
  if (timed == 0) return;
  // This is the frame's last query, the one Collect later asks about.
  Record(kWholeFrameZone, false);
  timed = 0;
  // The set is neither marked pending nor passed over, so the next timed frame starts it afresh
  // and the incomplete events are never collected.
  if (g_state.overflow) {
    AddSingleWriter(g_totals.framesSkipped, 1);
    return;
  }
  g_state.sets[g_state.current].pending = true;
  g_state.current = (g_state.current + 1) % kSets;
}

}  // namespace tamrisk
