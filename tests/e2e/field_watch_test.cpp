// The field watch inside the stand-in game: the install line, the counts per
// comparison point in ".fieldwatch.csv" against the changes the game made,
// the derived object that is registered but never compared, the decommitted
// object, a full object table, the refusals, and lag mode in a recorded
// session (the game draws from the older state and finds the newer one back).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/in_game_test.h"
#include "tests/e2e/report_reading.h"
#include "tests/e2e/session_files.h"
#include "tests/support/win_files.h"

namespace tamrisk::testing {
namespace {

// Class, path and size, tab-separated, as the watch reads them; the stand-in's
// hpl::cFogArea fields: +0x8 tick, +0xC OnDraw, +0x10 the draw step in
// RenderAll, +0x14 never, +0x18 > +0x20 a part's tick field, +0x20 16 bytes
// (tick), +0x30 a pointer (tick); the emitter's count (tick) and twice 64
// bytes that never change (sizes of 0 and 65 read as 64). The lines after
// those are not paths.
constexpr char kPathsFile[] =
    "hpl::cFogArea\t+0x8\t4\n"
    "hpl::cFogArea\t+0xC\t4\n"
    "hpl::cFogArea\t+0x10\t4\n"
    "hpl::cFogArea\t+0x14\t4\n"
    "hpl::cFogArea\t+0x18>+0x20\t4\n"
    "hpl::cFogArea\t+0x20\t16\n"
    "hpl::cFogArea\t+0x30\t8\n"
    "hpl::cParticleEmitter_UserData\t+0x200\t4\r\n"
    "hpl::cParticleEmitter_UserData\t+0x10\t0\n"
    "hpl::cParticleEmitter_UserData\t+0x60\t65\n"
    "hpl::cFogArea\t+8\t4\n"
    "hpl::cFogArea\t+0x8[1]\t4\n"
    "hpl::cFogArea\t0x8\t4\n"
    "hpl::cFogArea +0x8 4\n"
    "hpl::cFogArea\t+0x8\n"
    "hpl::cFogArea\t+0x1>+0x2>+0x3>+0x4>+0x5>+0x6\t4\n"
    "hpl::cFogAreaBox\t+0x8\t4\n"
    "\n";

constexpr char kClasses[] = "Classes=hpl::cFogArea, hpl::cParticleEmitter_UserData\r\n";
constexpr char kInstalledLine[] =
    "[INFO] Field watch: hpl::cFogArea (7 paths), hpl::cParticleEmitter_UserData (3 paths)";

struct PathCounts {
  double size = 0, compared[3] = {}, changed[3] = {}, lagApplied = 0, lagKept = 0;
};

class FieldWatchInGame : public InGameTest {
 protected:
  FieldWatchInGame() { game_.WriteFile(L"fields.txt", kPathsFile); }

  static std::string Ini(const std::string& watch, const std::string& more = "", const std::string& probe = "",
                         const std::string& census = "") {
    return "[Probe]\r\nReportIntervalSeconds=1\r\n" + probe + "[Census]\r\nEnabled=1\r\n" + census +
           "[FieldWatch]\r\nEnabled=1\r\n" + watch + more;
  }

  // "class,path" -> totals, from the last ".fieldwatch.csv" written.
  std::map<std::string, PathCounts> Csv() const {
    const CsvTable csv = ParseCsv(game_.ReadFile(L"Tamrisk.fieldwatch.csv"));
    EXPECT_EQ(csv.headerLine,
              "class,path,size,compared_tick,changed_tick,compared_between,changed_between,compared_render,"
              "changed_render,lag_applied,lag_kept");
    std::map<std::string, PathCounts> rows;
    for (size_t r = 0; r < csv.rows.size(); ++r) {
      PathCounts& p = rows[csv.Text(r, "class") + "," + csv.Text(r, "path")];
      p.size = csv.Number(r, "size");
      const char* const points[] = {"tick", "between", "render"};
      for (int k = 0; k < 3; ++k) {
        p.compared[k] = csv.Number(r, std::string("compared_") + points[k]);
        p.changed[k] = csv.Number(r, std::string("changed_") + points[k]);
      }
      p.lagApplied = csv.Number(r, "lag_applied");
      p.lagKept = csv.Number(r, "lag_kept");
    }
    return rows;
  }

  std::vector<std::string> LinesStarting(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& message : log_)
      if (message.rfind(prefix, 0) == 0) lines.push_back(message);
    return lines;
  }
};

// The number after the text in a line (0 when missing).
double After(const std::string& line, const std::string& text) {
  const size_t at = line.find(text);
  return at == std::string::npos ? 0 : std::strtod(line.c_str() + at + text.size(), nullptr);
}

// One run in compare mode: 1100 objects (the table holds 2048), one of them
// decommitted in frame 30. The plugin installs during the load, so it sees
// the first frame; the game lingers past a last report window, so the totals
// take in every frame.
TEST_F(FieldWatchInGame, CountsEachFieldsChangesAtThePointWhereTheGameMadeThem) {
  RunGame(Ini(kClasses, "Paths=fields.txt\r\nObjectsPerClass=2048\r\n"),
          L"--startup-ms 700 --seconds 1.5 --linger-ms 1300 --watched 1100 --free-watched 30");
  ASSERT_TRUE(HasLine(log_, kInstalledLine)) << Log();
  EXPECT_EQ(Field("watched_freed_frame"), 30) << run_.output;
  EXPECT_EQ(Field("watched_live"), 1099) << run_.output;
  // Every draw step still found the tick's state: comparing changes nothing.
  EXPECT_EQ(Field("watched_seen_current"), Field("watched_main_calls") + Field("watched_worker_calls"));
  EXPECT_EQ(Field("watched_after_wrong"), 0) << run_.output;

  // The box (hpl::cFogAreaBox, made in place in every RenderAll) was registered
  // through the base's vtable but is never compared; the decommitted object
  // stays in the table without taking part.
  const std::vector<std::string> objects = LinesStarting("[INFO]   field watch:");
  ASSERT_FALSE(objects.empty()) << Log();
  EXPECT_EQ(objects.back(),
            "[INFO]   field watch: hpl::cFogArea 1101 objects (1099 live); hpl::cParticleEmitter_UserData 3 objects (3 "
            "live);");

  const std::map<std::string, PathCounts> csv = Csv();
  ASSERT_EQ(csv.size(), 10u) << game_.ReadFile(L"Tamrisk.fieldwatch.csv");
  const double ticks = Field("watched_tick_changes"), draws = Field("watched_draw_changes"),
               renders = Field("watched_render_changes");
  ASSERT_GT(ticks, 0) << run_.output;
  ASSERT_GT(draws, 0) << run_.output;
  struct Expected {
    const char* path;
    double size;
    int point;  // where the game changes it; -1: never
  };
  const Expected table[] = {
      {"+0x8", 4, 0},         {"+0xC", 4, 1},  {"+0x10", 4, 2}, {"+0x14", 4, -1},
      {"+0x18>+0x20", 4, 0},  {"+0x20", 16, 0}, {"+0x30", 8, 0},
  };
  const double gameChanges[] = {ticks, draws, renders};
  for (const Expected& e : table) {
    SCOPED_TRACE(e.path);
    const auto row = csv.find(std::string("hpl::cFogArea,") + e.path);
    ASSERT_NE(row, csv.end());
    const PathCounts& p = row->second;
    EXPECT_EQ(p.size, e.size);
    for (int k = 0; k < 3; ++k) {
      // Each live object once per point it passed with an earlier snapshot:
      // as often as the game changed the field that changes there.
      EXPECT_EQ(p.compared[k], gameChanges[k]) << "point " << k;
      EXPECT_EQ(p.changed[k], k == e.point ? gameChanges[k] : 0) << "point " << k;
    }
    EXPECT_EQ(p.lagApplied, 0);
    EXPECT_EQ(p.lagKept, 0);
  }
  for (const char* path : {"hpl::cParticleEmitter_UserData,+0x10", "hpl::cParticleEmitter_UserData,+0x60"}) {
    const auto wide = csv.find(path);
    ASSERT_NE(wide, csv.end()) << path;
    EXPECT_EQ(wide->second.size, 64) << path;
    EXPECT_GT(wide->second.compared[0], 0) << path;
    EXPECT_EQ(wide->second.changed[0] + wide->second.changed[1] + wide->second.changed[2], 0) << path;
  }
  const auto emitter = csv.find("hpl::cParticleEmitter_UserData,+0x200");
  ASSERT_NE(emitter, csv.end());
  EXPECT_GT(emitter->second.changed[0], 0);
  EXPECT_EQ(emitter->second.changed[1] + emitter->second.changed[2], 0);
  EXPECT_TRUE(LinesStarting("[INFO]   lag:").empty()) << Log();
}

TEST_F(FieldWatchInGame, RefusalsNameTheirReasonAndTheGameRunsOn) {
  struct Case {
    std::string ini;
    std::string line;
  };
  const std::string folder = Narrow(game_.Path());
  const Case cases[] = {
      {Ini("Classes=\r\nPaths=fields.txt\r\n"), "[ERROR] Field watch disabled: [FieldWatch] Classes is empty"},
      {Ini("Classes=hpl::cFogArea, hpl::cNoSuchArea\r\nPaths=fields.txt\r\n"),
       "[ERROR] Field watch disabled: [FieldWatch] no primary vtable for a listed class"},
      {Ini(kClasses, "Paths=missing.txt\r\n"),
       "[ERROR] Field watch disabled: [FieldWatch] cannot read " + folder + "\\missing.txt"},
      {Ini(kClasses, "Paths=fields.txt\r\n", "", "VirtualCalls=0\r\n"),
       "[ERROR] Field watch needs the zone profiler and the census's virtual calls"},
      {Ini(kClasses, "Paths=fields.txt\r\n", "Zones=0\r\n"),
       "[ERROR] Field watch needs the zone profiler and the census's virtual calls"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    RunGame(c.ini, L"--startup-ms 300 --seconds 0.2 --watched 8");
    EXPECT_TRUE(HasLine(log_, c.line)) << Log();
    EXPECT_EQ(CountContaining(log_, "Field watch: "), 0u) << Log();
    EXPECT_GT(Field("watched_main_calls"), 0) << run_.output;
  }
}

// Lag in a recorded session (a prepared save loaded, one second recorded),
// with more objects than the table holds: while a session tick counts, each
// RenderAll draws the previous frame's fields, camera and particles, and the
// tick's state is back when it returns; the draw step's own field keeps what
// the renderer wrote, and the pointer field is never written back.
TEST_F(FieldWatchInGame, LagDrawsThePreviousFramesStateAndRestoresTheNewer) {
  game_.WriteFile(L"start.sav", kPreparedSave);
  const std::string folder = Narrow(game_.Path());
  RunGame(Ini(kClasses, "Paths=fields.txt\r\nObjectsPerClass=1000\r\nLag=1\r\n") +
              "[Session]\r\nMode=record\r\nRecording=" + folder + "\\run1\r\nAutoLoad=" + folder +
              "\\start.sav\r\nStartDelaySeconds=0\r\nAutoRecordAfterSeconds=0\r\nAutoRecordSeconds=1\r\n"
              "ExitDelaySeconds=0\r\n",
          L"--startup-ms 300 --seconds 30 --load-ticks 20 --watched 1100");
  ASSERT_TRUE(HasLine(log_, kInstalledLine)) << Log();
  ASSERT_TRUE(HasLine(log_, "[INFO] Session: recording stopped after 60 ticks (1.0 s at 60 Hz); files " + folder +
                                "\\run1.*"))
      << Log();

  // 1100 objects and the box do not fit 1024 entries.
  const std::vector<std::string> objects = LinesStarting("[INFO]   field watch: hpl::cFogArea 1024 objects (");
  ASSERT_FALSE(objects.empty()) << Log();
  EXPECT_NE(objects.back().find(" FULL"), std::string::npos) << objects.back();

  double lagFrames = 0, swapped = 0;
  for (const std::string& line : LinesStarting("[INFO]   lag: ")) {
    lagFrames += After(line, "lag: ");
    swapped += After(line, "camera swapped ");
  }
  // Only while the 60 recorded ticks count: the load's frames before them draw the tick's state.
  EXPECT_GT(lagFrames, 30) << Log();
  EXPECT_LE(lagFrames, 61) << Log();
  EXPECT_GT(Field("camera_seen_current"), 20) << run_.output;
  EXPECT_EQ(Field("camera_seen_older"), swapped) << run_.output;
  EXPECT_GT(Field("watched_seen_older"), 900 * lagFrames) << run_.output;
  EXPECT_GE(Field("emitter_seen_older"), 3 * (lagFrames - 1)) << run_.output;
  for (const char* none : {"watched_seen_other", "watched_pointer_written", "watched_after_wrong", "camera_seen_other",
                           "camera_after_wrong", "emitter_seen_other", "emitter_after_wrong"})
    EXPECT_EQ(Field(none), 0) << none << "\n" << run_.output;

  const std::map<std::string, PathCounts> csv = Csv();
  const PathCounts& tick = csv.at("hpl::cFogArea,+0x8");
  EXPECT_GT(tick.lagApplied, 900 * (lagFrames - 1));
  EXPECT_EQ(tick.lagKept, 0);
  // Written back once per object, found changed by the draw step, never again.
  const PathCounts& render = csv.at("hpl::cFogArea,+0x10");
  EXPECT_GT(render.lagKept, 900);
  EXPECT_EQ(render.lagApplied, render.lagKept);
  EXPECT_EQ(csv.at("hpl::cFogArea,+0x30").lagApplied, 0) << "a pointer is never written back";
  EXPECT_EQ(csv.at("hpl::cFogArea,+0x14").lagApplied, 0) << "a field that never changes is never written";
}

}  // namespace
}  // namespace tamrisk::testing
