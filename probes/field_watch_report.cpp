/*
 * Formats the field watch's totals as text for the log and the CSV file; it does no file access
 * itself. The install, CSV and objects texts depend on the totals alone, while the lag line also
 * needs the totals of the previous call, which the caller keeps and passes back in.
 */
#include "probes/field_watch_report.h"

#include "profiler/text_append.h"

namespace tamrisk {

std::string FieldWatchInstalledText(const FieldWatchTotals& totals) {
  std::string line = "Field watch: ";
  for (size_t k = 0; k < totals.classes.size(); ++k) {
    if (k > 0) line += ", ";
    AppendFormat(line, "%s (%zu paths)", totals.classes[k].name.c_str(), totals.classes[k].paths.size());
  }
  return line;
}

std::string FieldWatchCsv(const FieldWatchTotals& totals) {
  std::string text = kFieldWatchCsvHeader;
  for (const FieldClassTotals& c : totals.classes) {
    // A class without paths adds no row. The compared and changed pairs follow the three compare
    // points in order (tick end, render begin, render end); in lag mode they stay zero, and in
    // compare mode the two lag columns do.
    for (const FieldPathTotals& p : c.paths) {
      AppendFormat(text, "%s,%s,%u,%llu,%llu,%llu,%llu,%llu,%llu,%llu,%llu\n", c.name.c_str(), p.text.c_str(),
                   static_cast<unsigned>(p.size), static_cast<unsigned long long>(p.compared[0]),
                   static_cast<unsigned long long>(p.changed[0]), static_cast<unsigned long long>(p.compared[1]),
                   static_cast<unsigned long long>(p.changed[1]), static_cast<unsigned long long>(p.compared[2]),
                   static_cast<unsigned long long>(p.changed[2]), static_cast<unsigned long long>(p.lagApplied),
                   static_cast<unsigned long long>(p.lagKept));
    }
  }
  return text;
}

std::string FieldWatchObjectsLine(const FieldWatchTotals& totals) {
  std::string line = "  field watch:";
  for (const FieldClassTotals& c : totals.classes) {
    // Objects and the FULL mark cover the time since installation: one overflow keeps FULL on
    // every later line.
    AppendFormat(line, " %s %u objects (%u live)%s", c.name.c_str(), c.objects, c.live, c.full ? " FULL" : "");
    if (c.replaced > 0) {
      AppendFormat(line, ", %llu replaced;", static_cast<unsigned long long>(c.replaced));
    } else {
      line += ";";
    }
  }
  return line;
}

std::string FieldWatchLagLine(const LagTotals& now, LagTotals& previous) {
  // Copied first, because previous is overwritten before the differences are taken.
  const LagTotals before = previous;
  previous = now;
  const uint64_t frames = now.frames - before.frames;
  // Also keeps perFrame from dividing by zero.
  if (frames == 0) return {};
  // Averages over this window alone: 90000 more objects in 600 more frames give 150.
  const auto perFrame = [frames](uint64_t total, uint64_t earlier) {
    return static_cast<double>(total - earlier) / static_cast<double>(frames);
  };
  std::string line;
  // Frames and the two camera counts are plain differences for the window, the others averages.
  // Replaced objects keep one decimal because they can be rare: 60 in 600 frames print as 0.1,
  // where a whole number would show 0.
  AppendFormat(line,
               "  lag: %llu frames from the older state | per frame %.0f objects (%.1f replaced), %.0f fields written "
               "back, %.0f moved, %.0f kept from the renderer | camera swapped %llu, skipped %llu",
               static_cast<unsigned long long>(frames), perFrame(now.objects, before.objects),
               perFrame(now.replaced, before.replaced), perFrame(now.writtenBack, before.writtenBack),
               perFrame(now.moved, before.moved), perFrame(now.kept, before.kept),
               static_cast<unsigned long long>(now.cameraSwapped - before.cameraSwapped),
               static_cast<unsigned long long>(now.cameraSkipped - before.cameraSkipped));
  // Uses the same frame count, so emitters and particles are averaged over all lag frames,
  // including those that had none.
  AppendFormat(line, " | particles: %.0f emitters, %.0f particles per frame", perFrame(now.emitters, before.emitters),
               perFrame(now.particles, before.particles));
  return line;
}

}  // namespace tamrisk
