#include "tools/report/zone_summary.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "profiler/zone_report.h"

namespace tamrisk::report {
namespace {

struct MainExclusive {
  uint32_t window;  // index into the summary's windows
  uint32_t zone;    // index into the rows
  double exclUs;
};

// Depth first over the parent links, children by descending inclusive time.
std::vector<ZoneTreeRow> InTreeOrder(std::vector<ZoneTreeRow> rows) {
  const size_t n = rows.size();
  std::unordered_map<uint64_t, size_t> byKey;
  const auto key = [](bool main, int64_t node) { return (static_cast<uint64_t>(node) << 1) | (main ? 1 : 0); };
  for (size_t i = 0; i < n; ++i) byKey.emplace(key(rows[i].main, rows[i].node), i);
  std::vector<std::vector<size_t>> children(n);
  std::vector<size_t> tops;
  for (size_t i = 0; i < n; ++i) {
    const auto parent = byKey.find(key(rows[i].main, rows[i].parent));
    if (rows[i].parent >= 0 && parent != byKey.end() && parent->second != i)
      children[parent->second].push_back(i);
    else
      tops.push_back(i);
  }
  const auto order = [&](std::vector<size_t>& list) {
    std::stable_sort(list.begin(), list.end(), [&](size_t a, size_t b) {
      if (rows[a].main != rows[b].main) return rows[a].main;
      return rows[a].totalUs > rows[b].totalUs;
    });
  };
  order(tops);
  for (auto& list : children) order(list);
  std::vector<ZoneTreeRow> sorted;
  sorted.reserve(n);
  std::vector<bool> placed(n, false);
  std::vector<std::pair<size_t, int>> stack;
  for (auto top = tops.rbegin(); top != tops.rend(); ++top) stack.emplace_back(*top, 0);
  while (!stack.empty()) {
    const auto [i, level] = stack.back();
    stack.pop_back();
    if (placed[i]) continue;  // a parent loop in a damaged file
    placed[i] = true;
    sorted.push_back(std::move(rows[i]));
    sorted.back().level = level;
    for (auto child = children[i].rbegin(); child != children[i].rend(); ++child) stack.emplace_back(*child, level + 1);
  }
  return sorted;
}

ZoneStack StackOf(const std::vector<ZoneTreeRow>& rows, const std::vector<MainExclusive>& samples,
                  std::vector<double> elapsedS, const std::vector<double>& windowS) {
  ZoneStack stack;
  stack.elapsedS = std::move(elapsedS);
  std::vector<uint32_t> mainZones;
  for (uint32_t i = 0; i < rows.size(); ++i)
    if (rows[i].main && rows[i].exclUs > 0) mainZones.push_back(i);
  std::stable_sort(mainZones.begin(), mainZones.end(),
                   [&](uint32_t a, uint32_t b) { return rows[a].exclUs > rows[b].exclUs; });
  const size_t shown = std::min(mainZones.size(), ZoneStack::kZonesShown);
  const bool rest = mainZones.size() > shown;
  std::vector<int> seriesOfZone(rows.size(), rest ? static_cast<int>(shown) : -1);
  for (size_t s = 0; s < shown; ++s) {
    seriesOfZone[mainZones[s]] = static_cast<int>(s);
    stack.names.push_back(rows[mainZones[s]].name);
    stack.paths.push_back(rows[mainZones[s]].path);
  }
  if (rest) {
    stack.names.push_back("other zones");
    stack.paths.push_back(std::to_string(mainZones.size() - shown) + " more zones, summed");
  }
  stack.msPerSecond.assign(stack.names.size(), std::vector<double>(stack.elapsedS.size(), 0.0));
  for (const MainExclusive& sample : samples) {
    const int series = seriesOfZone[sample.zone];
    const double seconds = windowS[sample.window];
    if (series >= 0 && seconds > 0)
      stack.msPerSecond[static_cast<size_t>(series)][sample.window] += sample.exclUs / 1000.0 / seconds;
  }
  return stack;
}

}  // namespace

std::optional<ZoneSummary> ReadZones(const CsvFile& file, Warnings& warnings) {
  file.CheckHeader(kZonesCsvHeader, warnings);
  if (!file.Require({"window", "window_s", "node", "thread", "calls", "total_us", "excl_us", "path"}, "zones",
                    warnings))
    return std::nullopt;
  const int window = file.Find("window"), elapsed = file.Find("elapsed_s"), length = file.Find("window_s"),
            node = file.Find("node"), parent = file.Find("parent"), thread = file.Find("thread"),
            calls = file.Find("calls"), total = file.Find("total_us"), excl = file.Find("excl_us"),
            maximum = file.Find("max_us"), path = file.Find("path");

  std::vector<ZoneTreeRow> rows;
  std::unordered_map<uint64_t, uint32_t> rowOfZone;
  std::vector<MainExclusive> samples;
  std::vector<double> elapsedS, windowS;
  std::unordered_map<int64_t, uint32_t> indexOfWindow;
  CsvRows reader(file, warnings);
  CsvRow row;
  while (reader.Next(row)) {
    int64_t w = 0, slot = 0, parentSlot = -1;
    double e = 0, seconds = 0, c = 0, t = 0, x = 0, m = 0;
    const std::string_view kind = row.Field(thread);
    if (!row.Integer(window, w) || !row.Number(elapsed, e) || !row.Number(length, seconds) ||
        !row.Integer(node, slot) || !row.Integer(parent, parentSlot) || !row.Number(calls, c) ||
        !row.Number(total, t) || !row.Number(excl, x) || !row.Number(maximum, m) ||
        (kind != "main" && kind != "other" && !row.Fail("thread is \"" + std::string(kind) + "\"")) ||
        (slot < 0 && !row.Fail("node is negative"))) {
      reader.Reject(row);
      continue;
    }
    const bool main = kind == "main";
    auto [windowAt, newWindow] = indexOfWindow.emplace(w, static_cast<uint32_t>(elapsedS.size()));
    if (newWindow) {
      elapsedS.push_back(e);
      windowS.push_back(seconds);
    }
    const uint64_t key = (static_cast<uint64_t>(slot) << 1) | (main ? 1 : 0);
    auto [zoneAt, newZone] = rowOfZone.emplace(key, static_cast<uint32_t>(rows.size()));
    if (newZone) {
      ZoneTreeRow& zone = rows.emplace_back();
      zone.main = main;
      zone.node = slot;
      zone.parent = parentSlot;
      zone.path = std::string(row.Field(path));
      const size_t slash = zone.path.rfind('/');
      zone.name = slash == std::string::npos ? zone.path : zone.path.substr(slash + 1);
    }
    ZoneTreeRow& zone = rows[zoneAt->second];
    zone.calls += c;
    zone.totalUs += t;
    zone.exclUs += x;
    zone.maxUs = std::max(zone.maxUs, m);
    if (main) samples.push_back({windowAt->second, zoneAt->second, x});
  }
  ZoneSummary summary;
  summary.windows = elapsedS.size();
  summary.seconds = std::accumulate(windowS.begin(), windowS.end(), 0.0);
  summary.stack = StackOf(rows, samples, std::move(elapsedS), windowS);
  summary.tree = InTreeOrder(std::move(rows));
  return summary;
}

}  // namespace tamrisk::report
