/*
 * Turns the ever-growing GPU zone totals into one window's CSV rows and log line. SnapshotGpuZones
 * copies the atomics, and Window subtracts the snapshot it kept from the last call, writes a row
 * per active zone, ranks the zones by exclusive time and keeps the new snapshot. The first window
 * is measured against zeros and so covers everything since the start.
 */
#include "probes/gpu_zones_report.h"

#include <algorithm>

#include "profiler/text_append.h"

namespace tamrisk {

const char kGpuZonesCsvHeader[] = "window,elapsed_s,node,parent,depth,calls,gpu_us,gpu_excl_us,path\n";

// Relaxed loads do not freeze the writer: a frame being added meanwhile can be split between two
// windows.
GpuZoneSnapshot SnapshotGpuZones(const GpuZoneTotals& totals) {
  constexpr auto r = std::memory_order_relaxed;
  GpuZoneSnapshot s;
  s.framesCollected = totals.framesCollected.load(r);
  s.framesSkipped = totals.framesSkipped.load(r);
  s.wholeFrames = totals.wholeFrames.load(r);
  s.wholeFrameNs = totals.wholeFrameNs.load(r);
  for (uint32_t id = 0; id < kGpuZoneIds; ++id) {
    s.calls[id] = totals.calls[id].load(r);
    s.inclusiveNs[id] = totals.inclusiveNs[id].load(r);
    s.exclusiveNs[id] = totals.exclusiveNs[id].load(r);
  }
  return s;
}

GpuZonesWindow GpuZonesReporter::Window(const GpuZoneSnapshot& now, const NodeCatalogue& nodes, uint64_t window,
                                        double elapsedSeconds) {
  const GpuZoneSnapshot& before = previous_;
  const auto ull = [](uint64_t v) { return static_cast<unsigned long long>(v); };
  const uint64_t collected = now.framesCollected - before.framesCollected;
  const uint64_t skipped = now.framesSkipped - before.framesSkipped;
  const double wholeUs = static_cast<double>(now.wholeFrameNs - before.wholeFrameNs) / 1000.0;
  // Stays 0 when no frame was collected, so the averages print as 0.000 instead of dividing by
  // zero.
  const double perFrame = collected > 0 ? 1.0 / static_cast<double>(collected) : 0.0;

  GpuZonesWindow out;
  if (collected > 0)
    AppendFormat(out.csv, "%llu,%.3f,-1,-1,0,%llu,%.1f,%.1f,(RenderAll)\n", ull(window), elapsedSeconds,
                 ull(collected), wholeUs, wholeUs);

  struct Written {
    uint32_t id;
    uint64_t exclusiveNs;
  };
  std::vector<Written> written;
  for (uint32_t id = 0; id < kGpuZoneIds; ++id) {
    const uint64_t calls = now.calls[id] - before.calls[id];
    // A zone the catalogue does not know gets no row, and its counts are not carried over, because
    // previous_ takes the whole snapshot.
    if (calls == 0 || !nodes.IsKnown(id)) continue;
    const KnownNode& node = nodes.Node(id);
    const uint64_t inclusive = now.inclusiveNs[id] - before.inclusiveNs[id];
    const uint64_t exclusive = now.exclusiveNs[id] - before.exclusiveNs[id];
    AppendFormat(out.csv, "%llu,%.3f,%u,%d,%u,%llu,%.1f,%.1f,", ull(window), elapsedSeconds, id, node.parent,
                 static_cast<unsigned>(node.depth), ull(calls), static_cast<double>(inclusive) / 1000.0,
                 static_cast<double>(exclusive) / 1000.0);
    out.csv += nodes.ZonePath(id);
    out.csv += '\n';
    written.push_back({id, exclusive});
  }

  // With 12 frames and 60,000,000 ns in all, wholeUs is 60,000 and the line shows 5.000 ms per
  // frame.
  AppendFormat(out.line,
               "  GPU zones: %llu frames sampled, %llu skipped | RenderAll %.3f ms on the GPU per frame | exclusive ms "
               "per frame:",
               ull(collected), ull(skipped), wholeUs / 1000.0 * perFrame);
  // Largest exclusive time first; the stable sort leaves equal times in id order.
  std::stable_sort(written.begin(), written.end(),
                   [](const Written& a, const Written& b) { return a.exclusiveNs > b.exclusiveNs; });
  // Only the log line is cut to 8 zones; the CSV already holds them all.
  const size_t shown = std::min<size_t>(written.size(), 8);
  for (size_t i = 0; i < shown; ++i)
    AppendFormat(out.line, " %s %.3f%s", nodes.Node(written[i].id).csvName,
                 static_cast<double>(written[i].exclusiveNs) / 1e6 * perFrame, i + 1 < shown ? "," : "");
  previous_ = now;
  return out;
}

}  // namespace tamrisk
