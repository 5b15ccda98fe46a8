// The field watch's texts against whole expected texts.
#include <gtest/gtest.h>

#include <string>

#include "probes/field_watch_report.h"

namespace tamrisk {
namespace {

// Checks the texts made from accumulated totals: a CSV with one row per watched field, and
// one-line summaries. Totals() supplies the shared sample, whose second class has no fields, so it
// yields no CSV row but still shows up in the summaries. The lag line instead reports growth since
// the previous call.
FieldWatchTotals Totals() {
  FieldWatchTotals t;
  FieldClassTotals& a = t.classes.emplace_back();
  a.name = "hpl::cBillboard";
  a.objects = 1500;
  a.live = 1200;
  a.full = true;
  a.replaced = 3;
  a.paths.push_back({"+0x10", 4, {10, 20, 30}, {1, 2, 3}, 0, 0});
  a.paths.push_back({"+0x58>-0x20", 64, {4, 5, 6}, {0, 0, 6}, 7, 8});
  // The first class is filled completely before this call, since a growing vector moves its
  // elements and would leave the reference a dangling.
  FieldClassTotals& b = t.classes.emplace_back();
  b.name = "cLuxProp";
  return t;
}

TEST(FieldWatchReport, CsvRowsPerClassAndPath) {
  // The compared and changed triples are interleaved: {10, 20, 30} and {1, 2, 3} print as
  // 10,1,20,2,30,3.
  EXPECT_EQ(FieldWatchCsv(Totals()),
            "class,path,size,compared_tick,changed_tick,compared_between,changed_between,compared_render,"
            "changed_render,lag_applied,lag_kept\n"
            "hpl::cBillboard,+0x10,4,10,1,20,2,30,3,0,0\n"
            "hpl::cBillboard,+0x58>-0x20,64,4,0,5,0,6,6,7,8\n");
}

TEST(FieldWatchReport, InstalledAndObjectsLines) {
  EXPECT_EQ(FieldWatchInstalledText(Totals()), "Field watch: hpl::cBillboard (2 paths), cLuxProp (0 paths)");
  EXPECT_EQ(FieldWatchObjectsLine(Totals()),
            "  field watch: hpl::cBillboard 1500 objects (1200 live) FULL, 3 replaced; cLuxProp 0 objects (0 live);");
}

TEST(FieldWatchReport, LagLineOnlyWhenLagFramesRan) {
  LagTotals previous;
  LagTotals now{.frames = 4, .objects = 10, .writtenBack = 6, .moved = 2, .kept = 1, .replaced = 1,
                .emitters = 8, .particles = 100, .cameraSwapped = 3, .cameraSkipped = 1};
  // Camera counts are printed as they are, the other counts after the frame total are divided by
  // the 4 frames. Ties round to even: 10 / 4 = 2.5 prints 2, 6 / 4 = 1.5 prints 2 and 1 / 4 = 0.25
  // prints 0.2.
  EXPECT_EQ(FieldWatchLagLine(now, previous),
            "  lag: 4 frames from the older state | per frame 2 objects (0.2 replaced), 2 fields written back, 0 "
            "moved, 0 kept from the renderer | camera swapped 3, skipped 1 | particles: 2 emitters, 25 particles "
            "per frame");
  // The call above brought previous up to now, which is also why the next line covers just 2
  // frames and 3 objects.
  EXPECT_EQ(FieldWatchLagLine(now, previous), "");  // no new frames
  now.frames += 2;
  now.objects += 3;
  now.cameraSkipped += 2;
  EXPECT_EQ(FieldWatchLagLine(now, previous),
            "  lag: 2 frames from the older state | per frame 2 objects (0.0 replaced), 0 fields written back, 0 "
            "moved, 0 kept from the renderer | camera swapped 0, skipped 2 | particles: 0 emitters, 0 particles "
            "per frame");
}

}  // namespace
}  // namespace tamrisk
