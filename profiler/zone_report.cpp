#include "profiler/zone_report.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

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

double PerSecond(double value, double seconds) { return seconds > 0 ? value / seconds : 0; }
double PerCount(double value, uint64_t count) { return count ? value / static_cast<double>(count) : 0; }

// A window's divisions by the clock's frequency, its length and its ticks as
// products by reciprocals. The figures are still printed as the divisions give
// them (text::PutFixedNear divides where a product could round otherwise), so
// this saves all but the division by a row's own call count.
struct WindowRates {
  WindowRates(double seconds, uint64_t ticks)
      : seconds(seconds),
        ticks(ticks),
        perSecond(seconds > 0 ? 1 / seconds : 0),
        millisPerTick(1e3 / TscHz()),
        millisPerTickSecond(millisPerTick * perSecond),
        perTick(ticks ? 1 / static_cast<double>(ticks) : 0) {}

  double seconds;
  uint64_t ticks;
  double perSecond;
  double millisPerTick;
  double millisPerTickSecond;
  double perTick;
};

// The columns both sections of the tree share: calls/s, ms/s, ms/call, max ms, excl ms/s.
char* PutTreeFigures(char* at, const ZoneWindowRow& row, const WindowRates& rates) {
  const double seconds = rates.seconds;
  const auto calls = static_cast<double>(row.calls);
  const auto inclusive = static_cast<double>(row.inclusive);
  const auto exclusive = static_cast<double>(row.exclusive);
  *at++ = ' ';
  at = text::PutFixedNear<1>(at, calls * rates.perSecond, 9, [&] { return PerSecond(calls, seconds); });
  *at++ = ' ';
  at = text::PutFixedNear<3>(at, inclusive * rates.millisPerTickSecond, 9,
                             [&] { return PerSecond(TicksToMillis(row.inclusive), seconds); });
  *at++ = ' ';
  at = text::PutFixedNear<4>(at, PerCount(inclusive * rates.millisPerTick, row.calls), 9,
                             [&] { return PerCount(TicksToMillis(row.inclusive), row.calls); });
  *at++ = ' ';
  at = text::PutFixedNear<3>(at, static_cast<double>(row.maximum) * rates.millisPerTick, 9,
                             [&] { return TicksToMillis(row.maximum); });
  *at++ = ' ';
  return text::PutFixedNear<3>(at, exclusive * rates.millisPerTickSecond, 9,
                               [&] { return PerSecond(TicksToMillis(row.exclusive), seconds); });
}

// ms/tick, the column only the main thread's rows have.
char* PutMillisPerTick(char* at, const ZoneWindowRow& row, const WindowRates& rates) {
  return text::PutFixedNear<4>(at, static_cast<double>(row.inclusive) * rates.millisPerTick * rates.perTick, 9,
                               [&] { return PerCount(TicksToMillis(row.inclusive), rates.ticks); });
}

// Stable radix sort by descending key: rows arrive in slot order, so ties keep
// it, as a stable sort would, without a comparison sort's mispredicted branches
// (a full table's rows come in no order at all).
void SortDescending(std::vector<ZoneRowOrder>& rows, std::vector<ZoneRowOrder>& scratch) {
  const size_t n = rows.size();
  if (n < 2) return;
  // Ascending by (largest key - key); only the bytes that can differ are sorted.
  uint64_t largest = 0;
  for (const ZoneRowOrder& row : rows) largest = row.key > largest ? row.key : largest;
  const int digits = (std::bit_width(largest) + 7) / 8;
  scratch.resize(n);
  ZoneRowOrder* from = rows.data();
  ZoneRowOrder* to = scratch.data();
  uint32_t counts[8][256] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint64_t key = largest - from[i].key;
    for (int d = 0; d < digits; ++d) ++counts[d][(key >> (8 * d)) & 255];
  }
  for (int d = 0; d < digits; ++d) {
    const int shift = 8 * d;
    if (counts[d][((largest - from[0].key) >> shift) & 255] == n) continue;  // one digit for all
    uint32_t sum = 0;
    for (uint32_t& bucket : counts[d]) {
      const uint32_t count = bucket;
      bucket = sum;
      sum += count;
    }
    for (size_t i = 0; i < n; ++i) to[counts[d][((largest - from[i].key) >> shift) & 255]++] = from[i];
    std::swap(from, to);
  }
  if (from != rows.data()) std::copy(from, from + n, rows.data());
}

// Labels of ".zones.txt" are padded to this width ("%-64s").
constexpr size_t kLabelWidth = 64;

}  // namespace

ZoneReporter::ZoneReporter(ZoneProfiler& profiler)
    : profiler_(profiler),
      previousMain_(kZoneSlots),
      previousOther_(kZoneSlots),
      trackedBuffer_(kTrackedRingSize),
      roleOfSlot_(kZoneSlots, kPlainZone),
      rowOfSlot_(kZoneSlots, -1),
      groupOfSlot_(kZoneSlots, -1) {
  mainRows_.reserve(kZoneSlots);
  otherRows_.reserve(kZoneSlots);
}

void ZoneReporter::Learn(uint32_t slot, const ZoneNode& node) {
  // Name, parent and depth are fixed once the node is ready. Its ancestors
  // were ready before it: learnt with it, they give its row a whole path even
  // where they sit in later slots.
  ZoneTable& table = profiler_.Table();
  const ZoneNode* learning = &node;
  for (uint32_t at = slot;;) {
    catalogue_.Learn(at, learning->parent, learning->depth, learning->flags, learning->name);
    const std::string_view name = catalogue_.Node(at).name;
    roleOfSlot_[at] = name == "GameLoop" ? kTickZone : name == "EngineLoop" ? kFrameZone : kPlainZone;
    const int32_t parent = learning->parent;
    if (parent < 0 || parent >= static_cast<int32_t>(kZoneSlots) || catalogue_.IsKnown(static_cast<uint32_t>(parent)))
      break;
    learning = table.ReadyNode(static_cast<uint32_t>(parent));
    if (learning == nullptr) break;
    at = static_cast<uint32_t>(parent);
  }
}

// One pass over the table: each node's differences since the previous window
// are written as its ".zones.csv" rows at once (the histograms go no further),
// and kept for the sorted reports.
void ZoneReporter::CollectRows(const ZoneWindowInput& input, ZoneWindowResult& result) {
  mainRows_.clear();
  otherRows_.clear();
  rowPrefix_.clear();
  AppendFormat(rowPrefix_, "%llu,%.3f,%.3f,", static_cast<unsigned long long>(input.window), input.elapsedSeconds,
               input.windowSeconds);
  std::memset(shortPrefix_, 0, sizeof shortPrefix_);
  if (rowPrefix_.size() <= sizeof shortPrefix_) std::memcpy(shortPrefix_, rowPrefix_.data(), rowPrefix_.size());
  microsPerTick_ = 1e6 / TscHz();
  text_.Clear();
  ZoneTable& table = profiler_.Table();
  ReadRow read;
  for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
    // The walk is bound by memory: ask for the call counts a few nodes ahead,
    // and for the previous window's, which they are compared with.
    if (slot + 8 < kZoneSlots) {
      const ZoneNode& ahead = table.Node(static_cast<int32_t>(slot + 8));
      __builtin_prefetch(&ahead.ready);
      __builtin_prefetch(&ahead.main.calls);
      __builtin_prefetch(&ahead.other.calls);
      __builtin_prefetch(&previousMain_[slot + 8].calls);
      __builtin_prefetch(&previousOther_[slot + 8].calls);
    }
    ZoneNode* node = table.ReadyNode(slot);
    if (node == nullptr) continue;
    if (!catalogue_.IsKnown(slot)) Learn(slot, *node);
    if (ReadKind(slot, node->parent, node->main, previousMain_[slot], read)) {
      mainRows_.push_back(read.row);
      PutZonesCsvRow(read, true);
      const uint8_t role = roleOfSlot_[slot];
      if (role == kTickZone) result.ticks += read.row.calls;
      if (role == kFrameZone) result.frames += read.row.calls;
    }
    if (ReadKind(slot, node->parent, node->other, previousOther_[slot], read)) {
      otherRows_.push_back(read.row);
      PutZonesCsvRow(read, false);
    }
  }
}

bool ZoneReporter::ReadKind(uint32_t slot, int32_t parent, ZoneStats& stats, ZoneStatsSnapshot& previous,
                            ReadRow& read) {
  const uint64_t calls = stats.calls.load(std::memory_order_relaxed);
  if (calls == previous.calls) {
    // Nothing ended in the window: no row, but the maximum starts again. (A
    // sum raced ahead of its call count stays in the counters for the next window.)
    if (stats.maximum.load(std::memory_order_relaxed) != 0) stats.maximum.exchange(0, std::memory_order_relaxed);
    return false;
  }
  // As ReadZoneStats(stats, true) reads, the differences taken on the way.
  ZoneWindowRow& row = read.row;
  row.slot = slot;
  row.parent = parent;
  const uint64_t inclusive = stats.inclusive.load(std::memory_order_relaxed);
  const uint64_t exclusive = stats.exclusive.load(std::memory_order_relaxed);
  row.maximum = stats.maximum.exchange(0, std::memory_order_relaxed);
  row.calls = calls - previous.calls;
  row.inclusive = inclusive - previous.inclusive;
  row.exclusive = exclusive - previous.exclusive;
  previous.calls = calls;
  previous.inclusive = inclusive;
  previous.exclusive = exclusive;
  previous.maximum = row.maximum;
  for (int b = 0; b < kHistogramBuckets; ++b) {
    const uint64_t count = stats.histogram[b].load(std::memory_order_relaxed);
    read.histogram[b] = count - previous.histogram[b];
    previous.histogram[b] = count;
  }
  return row.calls != 0;
}

void ZoneReporter::PutZonesCsvRow(const ReadRow& read, bool main) {
  const ZoneWindowRow& row = read.row;
  // The largest row: every number at its widest, and the longest path.
  constexpr size_t kRowRoom = 64 + sizeof(KnownNode::csvHead) + 6 + 20 * text::kIntegerRoom + 3 * text::kFixedRoom +
                              NodeCatalogue::kZonePathRoom + 1;
  char* at = text_.Reserve(rowPrefix_.size() + kRowRoom);
  // The columns every row of the window shares, then slot, parent and depth
  // (kept with the node): fixed-size moves.
  if (rowPrefix_.size() <= sizeof shortPrefix_) {
    std::memcpy(at, shortPrefix_, sizeof shortPrefix_);
    at += rowPrefix_.size();
  } else {
    at = text::Put(at, rowPrefix_);
  }
  const KnownNode& node = catalogue_.Node(row.slot);
  std::memcpy(at, node.csvHead, sizeof node.csvHead);
  at += node.headLength;
  if (main) {
    std::memcpy(at, "main,", 5);
    at += 5;
  } else {
    std::memcpy(at, "other,", 6);
    at += 6;
  }
  at = text::PutUnsigned(at, row.calls);
  *at++ = ',';
  // TicksToMicros as a product (see WindowRates).
  at = text::PutFixedNear<3>(at, static_cast<double>(row.inclusive) * microsPerTick_, 0,
                             [&] { return TicksToMicros(row.inclusive); });
  *at++ = ',';
  at = text::PutFixedNear<3>(at, static_cast<double>(row.exclusive) * microsPerTick_, 0,
                             [&] { return TicksToMicros(row.exclusive); });
  *at++ = ',';
  at = text::PutFixedNear<3>(at, static_cast<double>(row.maximum) * microsPerTick_, 0,
                             [&] { return TicksToMicros(row.maximum); });
  static_assert(kHistogramBuckets == 16);
  at = text::PutCommaUnsigned16(at, read.histogram);
  *at++ = ',';
  at = catalogue_.PutCachedZonePath(row.slot, at);
  *at++ = '\n';
  text_.Commit(at);
}

void ZoneReporter::SortRows() {
  mainByInclusive_.clear();
  otherByInclusive_.clear();
  mainByExclusive_.clear();
  for (uint32_t i = 0; i < otherRows_.size(); ++i) otherByInclusive_.push_back({otherRows_[i].inclusive, i});
  // The log names only the strongest 14 by exclusive time: kept in order as
  // the rows go by (a later row enters only with a strictly larger key).
  constexpr size_t kTop = 14;
  for (uint32_t i = 0; i < mainRows_.size(); ++i) {
    const ZoneWindowRow& row = mainRows_[i];
    mainByInclusive_.push_back({row.inclusive, i});
    const uint64_t key = row.exclusive;
    if (mainByExclusive_.size() == kTop && key <= mainByExclusive_.back().key) continue;
    if (mainByExclusive_.size() < kTop) mainByExclusive_.push_back({key, i});
    size_t at = mainByExclusive_.size() - 1;
    while (at > 0 && mainByExclusive_[at - 1].key < key) {
      mainByExclusive_[at] = mainByExclusive_[at - 1];
      --at;
    }
    mainByExclusive_[at] = {key, i};
  }
  SortDescending(mainByInclusive_, sortScratch_);
  SortDescending(otherByInclusive_, sortScratch_);
}

ZoneWindowResult ZoneReporter::RunWindow(const ZoneWindowInput& input, ReportWriter& out) {
  ZoneWindowResult result;
  CollectRows(input, result);
  if (!text_.Empty()) out.Append(ReportFileId::kZones, text_.View());
  SortRows();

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

void ZoneReporter::WriteTracked(const ZoneWindowInput& input, ReportWriter& out, std::string& summaries) {
  // Samples grouped by node first, then by name (all nodes of one name merge).
  for (size_t g = 0; g < groupCount_; ++g) groups_[g].values.clear();
  groupCount_ = 0;
  std::vector<uint32_t> touched;
  for (;;) {
    const size_t count = profiler_.ReadTrackedSamples(trackedBuffer_.data(), trackedBuffer_.size());
    for (size_t i = 0; i < count; ++i) {
      const TrackedSample& sample = trackedBuffer_[i];
      if (!catalogue_.IsKnown(sample.node)) continue;
      int32_t& group = groupOfSlot_[sample.node];
      if (group < 0) {
        const std::string_view name = catalogue_.Node(sample.node).name;
        size_t g = 0;
        while (g < groupCount_ && groups_[g].name != name) ++g;
        if (g == groupCount_) {
          if (groups_.size() == groupCount_) groups_.emplace_back();
          groups_[g].name.assign(name);
          ++groupCount_;
        }
        group = static_cast<int32_t>(g);
        touched.push_back(sample.node);
      }
      groups_[static_cast<size_t>(group)].values.push_back(sample.micros);
    }
    if (count < trackedBuffer_.size()) break;
  }
  for (uint32_t slot : touched) groupOfSlot_[slot] = -1;

  // Names in byte-wise ascending order.
  groupOrder_.resize(groupCount_);
  for (size_t g = 0; g < groupCount_; ++g) groupOrder_[g] = static_cast<uint32_t>(g);
  std::sort(groupOrder_.begin(), groupOrder_.end(),
            [this](uint32_t a, uint32_t b) { return groups_[a].name < groups_[b].name; });

  std::vector<std::pair<std::string_view, TrackedSummary>> summaryByName;
  std::string text;
  for (uint32_t g : groupOrder_) {
    const std::string& name = groups_[g].name;
    std::vector<double>& values = groups_[g].values;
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
    summaryByName.emplace_back(name, s);
    AppendFormat(text, "%llu,%.3f,%s,%llu,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f\n", static_cast<unsigned long long>(input.window),
                 input.elapsedSeconds, CsvName(name).c_str(), static_cast<unsigned long long>(s.count), s.mean, s.p50, s.p90, s.p95, s.p99, s.max);
  }
  if (!text.empty()) out.Append(ReportFileId::kTracked, text);

  const char* const kSummarised[] = {"GameLoop", "VariableUpdate", "EngineLoop"};
  for (const char* name : kSummarised) {
    if (name != kSummarised[0]) summaries += " | ";
    const auto found = std::find_if(summaryByName.begin(), summaryByName.end(),
                                    [name](const auto& entry) { return entry.first == name; });
    if (found == summaryByName.end()) {
      AppendFormat(summaries, "%s -", name);
      continue;
    }
    const TrackedSummary& s = found->second;
    AppendFormat(summaries, "%s mean %.2f p50 %.2f p95 %.2f p99 %.2f max %.2f ms", name, s.mean / 1000, s.p50 / 1000,
                 s.p95 / 1000, s.p99 / 1000, s.max / 1000);
  }
}

void ZoneReporter::LogTopRows(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out) {
  std::string line = "  main exclusive ms/tick:";
  for (const ZoneRowOrder& order : mainByExclusive_) {
    const ZoneWindowRow& row = mainRows_[order.row];
    AppendFormat(line, " %s %.3f |", catalogue_.Node(row.slot).csvName,
                 PerCount(TicksToMillis(row.exclusive), result.ticks));
  }
  out.Log(kInfo, line);

  if (otherByInclusive_.empty()) return;
  line = "  other threads CPU ms/s:";
  for (size_t i = 0; i < otherByInclusive_.size() && i < 10; ++i) {
    const ZoneWindowRow& row = otherRows_[otherByInclusive_[i].row];
    AppendFormat(line, " %s %.2f |", catalogue_.Node(row.slot).csvName,
                 PerSecond(TicksToMillis(row.inclusive), input.windowSeconds));
  }
  out.Log(kInfo, line);
}

void ZoneReporter::WriteZonesText(const ZoneWindowInput& input, const ZoneWindowResult& result, ReportWriter& out) {
  // Beside the indent: the longest path, and six numbers at their widest.
  const size_t kRowRoom = NodeCatalogue::kZonePathRoom + kZoneNameChars + 2 * kLabelWidth + 6 * (text::kFixedRoom + 10) + 2;
  const double seconds = input.windowSeconds;
  const WindowRates rates(seconds, result.ticks);
  std::string header;
  AppendFormat(header,
               "Window %llu: %.2f s, %llu ticks (GameLoop), %llu frames (EngineLoop)\n"
               "ms/s = milliseconds per second of wall time; ms/tick divides by GameLoop calls.\n"
               "Probe hook cost is already subtracted.\n\n%-64s %9s %9s %9s %9s %9s %9s\n",
               static_cast<unsigned long long>(input.window), seconds, static_cast<unsigned long long>(result.ticks),
               static_cast<unsigned long long>(result.frames), "MAIN THREAD", "calls/s", "ms/s", "ms/call", "max ms",
               "excl ms/s", "ms/tick");
  text_.Clear();
  text_.Append(header);

  // Main rows as a tree over the parent links of their nodes: first-child and
  // next-sibling lists in report order, walked depth-first without recursion.
  const auto count = static_cast<int32_t>(mainByInclusive_.size());
  for (int32_t i = 0; i < count; ++i) rowOfSlot_[mainRows_[mainByInclusive_[i].row].slot] = i;
  treeParent_.assign(static_cast<size_t>(count), -1);
  firstChild_.assign(static_cast<size_t>(count), -1);
  nextSibling_.assign(static_cast<size_t>(count), -1);
  int32_t firstTop = -1;
  for (int32_t i = count - 1; i >= 0; --i) {  // prepending in reverse keeps the order
    const int32_t parent = mainRows_[mainByInclusive_[i].row].parent;
    const int32_t parentRow = parent >= 0 && parent < static_cast<int32_t>(kZoneSlots) ? rowOfSlot_[parent] : -1;
    treeParent_[i] = parentRow;
    int32_t& head = parentRow < 0 ? firstTop : firstChild_[parentRow];
    nextSibling_[i] = head;
    head = i;
  }
  for (int32_t i = 0; i < count; ++i) rowOfSlot_[mainRows_[mainByInclusive_[i].row].slot] = -1;

  // Depth first: down to the first child, else on to the next sibling of the
  // row or of its nearest ancestor that has one.
  treeOrder_.clear();
  int level = 0;
  for (int32_t here = firstTop; here >= 0;) {
    treeOrder_.emplace_back(here, level);
    if (firstChild_[here] >= 0) {
      here = firstChild_[here];
      ++level;
      continue;
    }
    while (here >= 0 && nextSibling_[here] < 0) {
      here = treeParent_[here];
      --level;
    }
    if (here >= 0) here = nextSibling_[here];
  }

  // Rows in that order, and their nodes, are all over memory: a row is asked
  // for 16 rows ahead, its node (the name) 8 rows ahead, once the row is there.
  constexpr size_t kAhead = 8;
  const auto mainRow = [this](size_t i) -> const ZoneWindowRow& {
    return mainRows_[mainByInclusive_[treeOrder_[i].first].row];
  };
  for (size_t i = 0; i < treeOrder_.size(); ++i) {
    if (i + 2 * kAhead < treeOrder_.size()) __builtin_prefetch(&mainRow(i + 2 * kAhead));
    if (i + kAhead < treeOrder_.size()) {
      const char* node = reinterpret_cast<const char*>(&catalogue_.Node(mainRow(i + kAhead).slot));
      __builtin_prefetch(node);
      __builtin_prefetch(node + offsetof(KnownNode, csvName));
      __builtin_prefetch(node + offsetof(KnownNode, csvName) + kZoneNameChars - 1);
    }
    const ZoneWindowRow& row = mainRow(i);
    const int rowLevel = treeOrder_[i].second;
    const KnownNode& node = catalogue_.Node(row.slot);
    const size_t indent = static_cast<size_t>(rowLevel) * 2;
    char* const start = text_.Reserve(indent + kRowRoom);
    // Fixed-size moves where they can be: the indent, the name (its whole
    // zero-padded array), then spaces over whatever the label left of the width.
    if (indent <= kLabelWidth)
      std::memset(start, ' ', kLabelWidth);
    else
      std::memset(start, ' ', indent);
    char* at = start + indent;
    if (rowLevel == 0 && node.parent != -1) {
      at = catalogue_.PutCachedZonePath(row.slot, at);
    } else {
      std::memcpy(at, node.csvName, sizeof node.csvName);
      at += node.nameLength;
    }
    std::memset(at, ' ', kLabelWidth);
    if (at < start + kLabelWidth) at = start + kLabelWidth;
    at = PutTreeFigures(at, row, rates);
    *at++ = ' ';
    at = PutMillisPerTick(at, row, rates);
    *at++ = '\n';
    text_.Commit(at);
  }

  header.clear();
  AppendFormat(header, "\n%-64s %9s %9s %9s %9s %9s\n", "OTHER THREADS (CPU time, summed)", "calls/s", "ms/s",
               "ms/call", "max ms", "excl ms/s");
  text_.Append(header);
  for (size_t i = 0; i < otherByInclusive_.size(); ++i) {
    if (i + kAhead < otherByInclusive_.size()) __builtin_prefetch(&otherRows_[otherByInclusive_[i + kAhead].row]);
    const ZoneWindowRow& row = otherRows_[otherByInclusive_[i].row];
    char* const start = text_.Reserve(kRowRoom);
    char* at = catalogue_.PutCachedZonePath(row.slot, start);
    std::memset(at, ' ', kLabelWidth);
    if (at < start + kLabelWidth) at = start + kLabelWidth;
    at = PutTreeFigures(at, row, rates);
    *at++ = '\n';
    text_.Commit(at);
  }
  out.Rewrite(ReportFileId::kZonesText, text_.View());
}

}  // namespace tamrisk
