#include "profiler/zone_report.h"

#include <algorithm>
#include <map>

#include "core/log_format.h"
#include "profiler/clock.h"
#include "profiler/report_text.h"
#include "profiler/text_append.h"

namespace tamrisk {

const char kZonesCsvHeader[] =
    "window,elapsed_s,window_s,node,parent,depth,thread,calls,total_us,excl_us,max_us,"
    "h0,h1,h2,h3,h4,h5,h6,h7,h8,h9,h10,h11,h12,h13,h14,h15,path\n";
const char kTrackedCsvHeader[] = "window,elapsed_s,name,count,mean_us,p50_us,p90_us,p95_us,p99_us,max_us\n";
const char kWindowsCsvHeader[] =
    "window,elapsed_s,window_s,frames,ticks,probe_us,zone_pairs,unmatched,repaired,overflow,table_full,nodes,step,"
    "idle_iterations,idle_us,marker,session_tick\n";

namespace {

struct TrackedSummary {
  size_t count = 0;
  double mean = 0, p50 = 0, p90 = 0, p95 = 0, p99 = 0, max = 0;
};

ZoneStatsSnapshot Difference(const ZoneStatsSnapshot& now, const ZoneStatsSnapshot& before) {
  ZoneStatsSnapshot d;
  d.calls = now.calls - before.calls;
  d.inclusive = now.inclusive - before.inclusive;
  d.exclusive = now.exclusive - before.exclusive;
  d.maximum = now.maximum;
  for (int b = 0; b < kHistogramBuckets; ++b) d.histogram[b] = now.histogram[b] - before.histogram[b];
  return d;
}

double PerSecond(double value, double seconds) { return seconds > 0 ? value / seconds : 0; }
double PerCount(double value, uint64_t count) { return count ? value / static_cast<double>(count) : 0; }

// Rows of one kind, strongest first; ties keep slot order.
std::vector<const ZoneWindowRow*> SortedRows(const std::vector<ZoneWindowRow>& rows, bool main,
                                              uint64_t ZoneStatsSnapshot::*key) {
  std::vector<const ZoneWindowRow*> picked;
  for (const ZoneWindowRow& row : rows)
    if (row.main == main) picked.push_back(&row);
  std::stable_sort(picked.begin(), picked.end(),
                   [key](const ZoneWindowRow* a, const ZoneWindowRow* b) { return a->delta.*key > b->delta.*key; });
  return picked;
}

}  // namespace

ZoneReporter::ZoneReporter(ZoneProfiler& profiler)
    : profiler_(profiler),
      previousMain_(kZoneSlots),
      previousOther_(kZoneSlots),
      trackedBuffer_(kTrackedRingSize) {
  rows_.reserve(2 * kZoneSlots);
}

void ZoneReporter::CollectRows() {
  rows_.clear();
  for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
    const std::optional<ZoneNodeView> view = profiler_.ReadZoneNode(slot, true);
    if (!view) continue;
    catalogue_.Learn(slot, *view);
    const ZoneStatsSnapshot main = Difference(view->main, previousMain_[slot]);
    const ZoneStatsSnapshot other = Difference(view->other, previousOther_[slot]);
    previousMain_[slot] = view->main;
    previousOther_[slot] = view->other;
    if (main.calls != 0) rows_.push_back({slot, true, main});
    if (other.calls != 0) rows_.push_back({slot, false, other});
  }
}

ZoneWindowResult ZoneReporter::RunWindow(const ZoneWindowInput& input, ReportWriter& out) {
  CollectRows();
  ZoneWindowResult result;
  for (const ZoneWindowRow& row : rows_) {
    if (!row.main) continue;
    const std::string_view name = catalogue_.Node(row.slot).name;
    if (name == "GameLoop") result.ticks += row.delta.calls;
    if (name == "EngineLoop") result.frames += row.delta.calls;
  }

  WriteZonesCsv(input, out);
  std::string summaries;
  WriteTracked(input, out, summaries);

  const ZoneCountersSnapshot counters = profiler_.ReadZoneCounters();
  const ZoneCountersSnapshot& before = previousCounters_;
  const uint64_t probeTicks = counters.probeTicks - before.probeTicks;
  const uint64_t zonePairs = counters.zonePairs - before.zonePairs;
  const uint64_t idlePasses = counters.idlePasses - before.idlePasses;
  const uint64_t idleTicks = counters.idleTicks - before.idleTicks;

  std::string row;
  AppendFormat(row, "%llu,%.3f,%.3f,%llu,%llu,%.1f,%llu,%llu,%llu,%llu,%llu,%u,%s,%llu,%.1f,%u,%d\n",
               static_cast<unsigned long long>(input.window), input.elapsedSeconds, input.windowSeconds,
               static_cast<unsigned long long>(result.frames), static_cast<unsigned long long>(result.ticks),
               TicksToMicros(probeTicks), static_cast<unsigned long long>(zonePairs),
               static_cast<unsigned long long>(counters.unmatched), static_cast<unsigned long long>(counters.repaired),
               static_cast<unsigned long long>(counters.overflow), static_cast<unsigned long long>(counters.tableFull),
               counters.nodeCount, input.stepName.c_str(), static_cast<unsigned long long>(idlePasses),
               TicksToMicros(idleTicks), input.marker, input.sessionTick);
  out.Append(ReportFileId::kWindows, row);

  std::string line;
  AppendFormat(line, "[W%llu %.0fs %s] %.1f frames/s, %.1f ticks/s | ", static_cast<unsigned long long>(input.window),
               input.elapsedSeconds, input.stepName.c_str(),
               PerSecond(static_cast<double>(result.frames), input.windowSeconds),
               PerSecond(static_cast<double>(result.ticks), input.windowSeconds));
  line += summaries;
  AppendFormat(line, " | probe %.3f ms/s (%.0f zone pairs/s)", PerSecond(TicksToMillis(probeTicks), input.windowSeconds),
               PerSecond(static_cast<double>(zonePairs), input.windowSeconds));
  if (idlePasses != 0)
    AppendFormat(line, " | idle loop %.0f/s (%.1f ms/s)", PerSecond(static_cast<double>(idlePasses), input.windowSeconds),
                 PerSecond(TicksToMillis(idleTicks), input.windowSeconds));
  out.Log(kInfo, line);

  LogTopRows(input, result, out);

  if (counters.unmatched || counters.repaired || counters.overflow || counters.tableFull) {
    std::string diagnostics;
    AppendFormat(diagnostics,
                 "  zone diagnostics: unmatched %llu, repaired %llu, overflow %llu, tableFull %llu, nodes %u, below "
                 "depth limit %llu",
                 static_cast<unsigned long long>(counters.unmatched), static_cast<unsigned long long>(counters.repaired),
                 static_cast<unsigned long long>(counters.overflow), static_cast<unsigned long long>(counters.tableFull),
                 counters.nodeCount, static_cast<unsigned long long>(counters.belowDepthLimit));
    out.Log(kDebug, diagnostics);
  }

  WriteZonesText(input, result, out);
  previousCounters_ = counters;
  return result;
}

void ZoneReporter::WriteZonesCsv(const ZoneWindowInput& input, ReportWriter& out) const {
  std::string text;
  text.reserve(rows_.size() * 160);
  for (const ZoneWindowRow& row : rows_) {
    const KnownNode& node = catalogue_.Node(row.slot);
    const ZoneStatsSnapshot& d = row.delta;
    AppendFormat(text, "%llu,%.3f,%.3f,%u,%d,%u,%s,%llu,%.3f,%.3f,%.3f", static_cast<unsigned long long>(input.window),
                 input.elapsedSeconds, input.windowSeconds, row.slot, node.parent, static_cast<unsigned>(node.depth),
                 row.main ? "main" : "other", static_cast<unsigned long long>(d.calls), TicksToMicros(d.inclusive),
                 TicksToMicros(d.exclusive), TicksToMicros(d.maximum));
    for (int b = 0; b < kHistogramBuckets; ++b)
      AppendFormat(text, ",%llu", static_cast<unsigned long long>(d.histogram[b]));
    text += ',';
    text += catalogue_.ZonePath(row.slot);
    text += '\n';
  }
  if (!text.empty()) out.Append(ReportFileId::kZones, text);
}

void ZoneReporter::WriteTracked(const ZoneWindowInput& input, ReportWriter& out, std::string& summaries) {
  std::map<std::string, std::vector<double>> byName;
  for (;;) {
    const size_t count = profiler_.ReadTrackedSamples(trackedBuffer_.data(), trackedBuffer_.size());
    for (size_t i = 0; i < count; ++i) {
      const TrackedSample& sample = trackedBuffer_[i];
      if (!catalogue_.IsKnown(sample.node)) continue;
      byName[catalogue_.Node(sample.node).name].push_back(sample.micros);
    }
    if (count < trackedBuffer_.size()) break;
  }

  std::map<std::string, TrackedSummary> summaryByName;
  std::string text;
  for (auto& [name, values] : byName) {
    std::sort(values.begin(), values.end());
    TrackedSummary s;
    s.count = values.size();
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(s.count);
    s.p50 = Percentile(values, 0.50);
    s.p90 = Percentile(values, 0.90);
    s.p95 = Percentile(values, 0.95);
    s.p99 = Percentile(values, 0.99);
    s.max = values.back();
    summaryByName[name] = s;
    AppendFormat(text, "%llu,%.3f,%s,%llu,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n", static_cast<unsigned long long>(input.window),
                 input.elapsedSeconds, CsvName(name).c_str(), static_cast<unsigned long long>(s.count), s.mean, s.p50, s.p90, s.p95, s.p99, s.max);
  }
  if (!text.empty()) out.Append(ReportFileId::kTracked, text);

  const char* const kSummarised[] = {"GameLoop", "VariableUpdate", "EngineLoop"};
  for (const char* name : kSummarised) {
    if (name != kSummarised[0]) summaries += " | ";
    const auto found = summaryByName.find(name);
    if (found == summaryByName.end()) {
      AppendFormat(summaries, "%s -", name);
      continue;
    }
    const TrackedSummary& s = found->second;
    AppendFormat(summaries, "%s mean %.2f p50 %.2f p95 %.2f p99 %.2f max %.2f ms", name, s.mean / 1000, s.p50 / 1000,
                 s.p95 / 1000, s.p99 / 1000, s.max / 1000);
  }
}

void ZoneReporter::LogTopRows(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out) const {
  std::string line = "  main exclusive ms/tick:";
  const auto mainRows = SortedRows(rows_, true, &ZoneStatsSnapshot::exclusive);
  for (size_t i = 0; i < mainRows.size() && i < 14; ++i) {
    const ZoneWindowRow& row = *mainRows[i];
    AppendFormat(line, " %s %.3f |", CsvName(catalogue_.Node(row.slot).name).c_str(),
                 PerCount(TicksToMillis(row.delta.exclusive), result.ticks));
  }
  out.Log(kInfo, line);

  const auto otherRows = SortedRows(rows_, false, &ZoneStatsSnapshot::inclusive);
  if (otherRows.empty()) return;
  line = "  other threads CPU ms/s:";
  for (size_t i = 0; i < otherRows.size() && i < 10; ++i) {
    const ZoneWindowRow& row = *otherRows[i];
    AppendFormat(line, " %s %.2f |", CsvName(catalogue_.Node(row.slot).name).c_str(),
                 PerSecond(TicksToMillis(row.delta.inclusive), input.windowSeconds));
  }
  out.Log(kInfo, line);
}

void ZoneReporter::WriteZonesText(const ZoneWindowInput& input, const ZoneWindowResult& result,
                                  ReportWriter& out) const {
  const double seconds = input.windowSeconds;
  std::string text;
  AppendFormat(text,
               "Window %llu: %.2f s, %llu ticks (GameLoop), %llu frames (EngineLoop)\n"
               "ms/s = milliseconds per second of wall time; ms/tick divides by GameLoop calls.\n"
               "Probe hook cost is already subtracted.\n\n%-64s %9s %9s %9s %9s %9s %9s\n",
               static_cast<unsigned long long>(input.window), seconds, static_cast<unsigned long long>(result.ticks),
               static_cast<unsigned long long>(result.frames), "MAIN THREAD", "calls/s", "ms/s", "ms/call", "max ms",
               "excl ms/s", "ms/tick");

  // Main rows as a tree over the parent links of their nodes.
  const auto mainRows = SortedRows(rows_, true, &ZoneStatsSnapshot::inclusive);
  std::vector<int32_t> rowOfSlot(kZoneSlots, -1);
  for (size_t i = 0; i < mainRows.size(); ++i) rowOfSlot[mainRows[i]->slot] = static_cast<int32_t>(i);
  std::vector<std::vector<size_t>> children(mainRows.size());
  std::vector<size_t> tops;
  for (size_t i = 0; i < mainRows.size(); ++i) {
    const int32_t parent = catalogue_.Node(mainRows[i]->slot).parent;
    const int32_t parentRow = parent >= 0 && parent < static_cast<int32_t>(kZoneSlots) ? rowOfSlot[parent] : -1;
    if (parentRow < 0)
      tops.push_back(i);
    else
      children[static_cast<size_t>(parentRow)].push_back(i);
  }

  struct Pending {
    size_t row;
    int level;
  };
  std::vector<Pending> stack;
  for (auto top = tops.rbegin(); top != tops.rend(); ++top) stack.push_back({*top, 0});
  while (!stack.empty()) {
    const Pending at = stack.back();
    stack.pop_back();
    const ZoneWindowRow& row = *mainRows[at.row];
    const KnownNode& node = catalogue_.Node(row.slot);
    std::string label(static_cast<size_t>(at.level) * 2, ' ');
    label += (at.level == 0 && node.parent != -1) ? catalogue_.ZonePath(row.slot) : CsvName(node.name);
    const double inclusiveMs = TicksToMillis(row.delta.inclusive);
    AppendFormat(text, "%-64s %9.1f %9.3f %9.4f %9.3f %9.3f %9.4f\n", label.c_str(),
                 PerSecond(static_cast<double>(row.delta.calls), seconds), PerSecond(inclusiveMs, seconds),
                 PerCount(inclusiveMs, row.delta.calls), TicksToMillis(row.delta.maximum),
                 PerSecond(TicksToMillis(row.delta.exclusive), seconds), PerCount(inclusiveMs, result.ticks));
    const auto& kids = children[at.row];
    for (auto kid = kids.rbegin(); kid != kids.rend(); ++kid) stack.push_back({*kid, at.level + 1});
  }

  AppendFormat(text, "\n%-64s %9s %9s %9s %9s %9s\n", "OTHER THREADS (CPU time, summed)", "calls/s", "ms/s", "ms/call",
               "max ms", "excl ms/s");
  for (const ZoneWindowRow* row : SortedRows(rows_, false, &ZoneStatsSnapshot::inclusive)) {
    const double inclusiveMs = TicksToMillis(row->delta.inclusive);
    AppendFormat(text, "%-64s %9.1f %9.3f %9.4f %9.3f %9.3f\n", catalogue_.ZonePath(row->slot).c_str(),
                 PerSecond(static_cast<double>(row->delta.calls), seconds), PerSecond(inclusiveMs, seconds),
                 PerCount(inclusiveMs, row->delta.calls), TicksToMillis(row->delta.maximum),
                 PerSecond(TicksToMillis(row->delta.exclusive), seconds));
  }
  out.Rewrite(ReportFileId::kZonesText, text);
}

}  // namespace tamrisk
