// Reading a run's report files when they are damaged or from another
// version: each problem is one warning naming the file and line, and what
// can be read still is.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/tools/report/report_fixture.h"
#include "tools/report/run_data.h"

namespace tamrisk::report {
namespace {

using testing::FrameRow;
using testing::FramesHeader;
using testing::TempFolder;

std::string Row(const std::string& begin, const std::string& interval) {
  return FrameRow({{"begin_ms", begin}, {"interval_us", interval}, {"ticks", "1"}});
}

const std::string kThreeRows = Row("0.000", "0.0") + Row("16.700", "16700.0") + Row("33.300", "16600.0");

// The header with one column taken out, and its rows to match.
std::string WithoutColumn(const std::string& text, size_t column) {
  std::string out;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    size_t from = 0;
    for (size_t c = 0; c < column; ++c) from = line.find(',', from) + 1;
    const size_t to = line.find(',', from);
    line.erase(from, to == std::string::npos ? std::string::npos : to - from + 1);
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

std::string BadRows(size_t count) {
  std::string rows;
  for (size_t i = 0; i < count; ++i) rows += "1,2,3\n";
  return rows;
}

struct ReadingCase {
  std::string name;
  std::optional<std::string> frames;  // none: no frames file
  std::vector<std::string> warnings;
  bool hasFrames;  // false: no frame times at all
  std::vector<double> intervalsUs;
};

const std::vector<ReadingCase>& Cases() {
  static const std::vector<ReadingCase> cases = {
      {"whole file", FramesHeader() + kThreeRows, {}, true, {0, 16700, 16600}},
      {"missing file", std::nullopt, {"Tamrisk.frames.csv: missing"}, false, {}},
      {"last row cut off by a crash",
       FramesHeader() + kThreeRows + "1,50.000,16700.0,1200",
       {"Tamrisk.frames.csv line 5: the file ends inside this row (cut off when the game stopped); row skipped"},
       true, {0, 16700, 16600}},
      {"a row with an extra column",
       FramesHeader() + Row("0.000", "0.0") + Row("16.700", "16700.0").insert(0, "7,") + Row("33.300", "16600.0"),
       {"Tamrisk.frames.csv line 3: 27 columns, expected 26; row skipped"}, true, {0, 16600}},
      {"a row with a column missing",
       FramesHeader() + Row("0.000", "0.0") + "1,16.700,16700.0\n",
       {"Tamrisk.frames.csv line 3: 3 columns, expected 26; row skipped"}, true, {0}},
      {"a field that is not a number",
       FramesHeader() + Row("0.000", "0.0") + Row("16.700", "16x00.0"),
       {"Tamrisk.frames.csv line 3: interval_us is \"16x00.0\", not a number; row skipped"}, true, {0}},
      // Column 4 is "ticks": read by name, the rest still lines up.
      {"the header lacks a column the page can do without",
       WithoutColumn(FramesHeader() + kThreeRows, 4),
       {"Tamrisk.frames.csv line 1: the header is not this version's (missing: ticks); columns are read by name"},
       true, {0, 16700, 16600}},
      {"the header lacks the frame times' column",
       WithoutColumn(FramesHeader() + kThreeRows, 2),
       {"Tamrisk.frames.csv line 1: the header is not this version's (missing: interval_us); columns are read by name",
        "Tamrisk.frames.csv line 1: no column interval_us; frame times not shown"},
       false, {}},
      // A newer version with a column in front: every value is found by its name.
      {"a header from a newer version",
       "gpu_us," + FramesHeader() + "5," + Row("0.000", "0.0") + "5," + Row("16.700", "16700.0"),
       {"Tamrisk.frames.csv line 1: the header is not this version's (added: gpu_us); columns are read by name"},
       true, {0, 16700}},
      {"a foreign file", "time,value\n1,2\n",
       {"Tamrisk.frames.csv line 1: the header is not this version's (missing: window, begin_ms, interval_us, "
        "total_us, ticks, rendered, gameloop_us, variableupdate_us, ondraw_us, renderall_us, postrender_us, "
        "finalizerendering_us, flushrender_us, swapbuffers_us, waitandfinishrendering_us, other_us, sdl_swap_us, "
        "engine_excl_us, overhead_us, spin_count, spin_us, rate, pass_limit, limit_fps, marker, session_tick; "
        "added: time, value); columns are read by name",
        "Tamrisk.frames.csv line 1: no column begin_ms, interval_us; frame times not shown"},
       false, {}},
      {"an empty file (its header never written)", "", {"Tamrisk.frames.csv: empty (no header)"}, false, {}},
      // Many bad rows: the first ten are listed, the rest counted.
      {"many bad rows", FramesHeader() + BadRows(12) + Row("0.000", "0.0"),
       {"Tamrisk.frames.csv line 2: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 3: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 4: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 5: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 6: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 7: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 8: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 9: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 10: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv line 11: 3 columns, expected 26; row skipped",
        "Tamrisk.frames.csv: 12 rows skipped in all (the first 10 are listed)"},
       true, {0}},
  };
  return cases;
}

TEST(ReportReadingTest, DamagedAndForeignFramesFiles) {
  for (const ReadingCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    if (c.frames) folder.Write("Tamrisk.frames.csv", *c.frames);
    // The other files are whole: a damaged one costs only what it holds.
    folder.Write("Tamrisk.windows.csv", testing::WindowsHeader() + "1,5.000,5.000,300,300,10.0,600,0,0,0,0,15,base,0,0.0,0,-1\n");
    Warnings warnings;
    const RunData run = LoadRun(folder.Path(), "Tamrisk", warnings);
    std::vector<std::string> expected = c.warnings;
    expected.insert(expected.end(), {"Tamrisk.zones.csv: missing", "Tamrisk.tracked.csv: missing"});
    EXPECT_EQ(expected, warnings.Lines());
    ASSERT_TRUE(run.windows.has_value());
    EXPECT_EQ(1u, run.windows->series.frames.size());
    if (!c.hasFrames) {
      EXPECT_FALSE(run.frames.has_value());
      continue;
    }
    ASSERT_TRUE(run.frames.has_value());
    EXPECT_EQ(c.intervalsUs, run.frames->intervalUs);
  }
}

}  // namespace
}  // namespace tamrisk::report
