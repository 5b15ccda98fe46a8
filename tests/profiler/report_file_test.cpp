// Report files and the log on a disk that fills up: a piece that cannot be
// written whole is cut back off, so every file keeps whole rows under its header.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "core/log_format.h"
#include "core/whole_append.h"
#include "profiler/report_file_set.h"
#include "profiler/reporter_core.h"
#include "tests/profiler/profiler_fixture.h"

namespace tamrisk::testing {
namespace {

// FakeTarget reports this code for a failing call, and the full-disk test finds it in the warnings
// as error 112.
constexpr uint32_t kDiskFull = 112;

// A file in memory whose writes fail, or come back short, at chosen write calls.
struct FakeFile {
  std::string content;
  // Equals content.size() after each call. Write() resizes content to it, so code that clears
  // content must reset this too, or the gap would be filled with zero bytes.
  uint64_t position = 0;
  int writes = 0;                   // write calls so far
  std::map<int, uint32_t> failAt;   // call → bytes that still go out before the failure
  std::map<int, uint32_t> shortAt;  // call → bytes written by a call that claims success
  std::map<int, int> cutFailsAfter;  // write call → how many cuts fail from then on
  // Cuts still to fail: Write() sets the number and CutTo() counts it down.
  int cutFailures = 0;
};

// Works on a shared FakeFile, so a test can set failures beforehand and read the content later,
// even when the writer owns the target or opens the file again.
class FakeTarget : public AppendTarget {
 public:
  explicit FakeTarget(std::shared_ptr<FakeFile> file) : file_(std::move(file)) {}
  bool Write(const char* data, uint32_t size, uint32_t& written, uint32_t& error) override {
    FakeFile& f = *file_;
    const int call = ++f.writes;
    if (auto cuts = f.cutFailsAfter.find(call); cuts != f.cutFailsAfter.end()) f.cutFailures = cuts->second;
    written = size;
    bool ok = true;
    // error is set on this branch only. A short write returns true and leaves error untouched, so
    // the caller has to compare written with size.
    if (auto fail = f.failAt.find(call); fail != f.failAt.end()) {
      written = std::min(size, fail->second);
      error = kDiskFull;
      ok = false;
    } else if (auto cut = f.shortAt.find(call); cut != f.shortAt.end()) {
      written = std::min(size, cut->second);
    }
    f.content.resize(f.position);
    f.content.append(data, written);
    f.position += written;
    return ok;
  }
  bool CutTo(uint64_t size) override {
    // A failing cut leaves content and position as they are, so the torn bytes stay in the file.
    if (file_->cutFailures > 0) {
      --file_->cutFailures;
      return false;
    }
    file_->content.resize(size);
    file_->position = size;
    return true;
  }

 private:
  std::shared_ptr<FakeFile> file_;
};

// Appends five pieces of 3 bytes through one WholeAppender, with failures tied to write call
// numbers. A failed piece is not tried again, so call numbers match piece numbers as long as each
// piece gets its one write.
TEST(WholeAppender, KeepsWholePiecesOnlyWhateverTheWritesDo) {
  struct Case {
    const char* name;
    std::map<int, uint32_t> failAt, shortAt;
    std::map<int, int> cutFailsAfter;
    std::string expected;  // pieces "a1\n" .. "a5\n", one write call each while nothing fails
    std::vector<bool> kept;
  };
  // In the third case call 3 writes 2 of its 3 bytes; the cut takes the file from 8 back to 6
  // bytes, and a4 starts there.
  const Case cases[] = {
      {"all written", {}, {}, {}, "a1\na2\na3\na4\na5\n", {true, true, true, true, true}},
      {"fails without writing", {{2, 0}}, {}, {}, "a1\na3\na4\na5\n", {true, false, true, true, true}},
      {"fails after a part", {{3, 2}}, {}, {}, "a1\na2\na4\na5\n", {true, true, false, true, true}},
      {"short write", {}, {{1, 1}}, {}, "a2\na3\na4\na5\n", {false, true, true, true, true}},
      {"disk full, then space again", {{2, 1}, {3, 0}, {4, 2}}, {}, {}, "a1\na5\n", {true, false, false, false, true}},
      // The cut after the torn piece fails: it is retried before the next piece,
      // which is dropped while the torn rest is still there, never glued to it.
      {"cut fails once", {{2, 2}}, {}, {{2, 1}}, "a1\na3\na4\na5\n", {true, false, true, true, true}},
      {"cut fails twice", {{2, 2}}, {}, {{2, 2}}, "a1\na4\na5\n", {true, false, false, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto file = std::make_shared<FakeFile>();
    file->failAt = c.failAt;
    file->shortAt = c.shortAt;
    file->cutFailsAfter = c.cutFailsAfter;
    FakeTarget target(file);
    WholeAppender appender;
    std::vector<bool> kept;
    for (int i = 1; i <= 5; ++i) {
      // 99 is neither of the accepted codes, so a dropped piece passes only if Append() sets error
      // itself.
      uint32_t error = 99;
      const bool whole = appender.Append(target, "a" + std::to_string(i) + "\n", error);
      kept.push_back(whole);
      if (!whole) {
        EXPECT_TRUE(error == kDiskFull || error == kShortWrite);
      }
    }
    EXPECT_EQ(file->content, c.expected);
    EXPECT_EQ(kept, c.kept);
    // End() counts kept bytes only: 15 when all five pieces are kept, 12 when one is dropped.
    EXPECT_EQ(appender.End(), c.expected.size());
  }
}

// A field with a comma inside would count as two, and an empty line counts as one column.
size_t Columns(const std::string& line) { return static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1; }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline gives no extra line for a final newline but does return a last line without one, so a
  // torn row would still reach the column check.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Gives ReportFileSet an opener that hands out in-memory files, and plays frames through the zone
// profiler to fill them. files_ is keyed by the path from its first dot, so a test can put a
// prepared file there before the writer opens it.
class ReportFileSetTest : public ProfilerFixture {
 protected:
  // One window's worth of frames: every report file gets rows.
  void PlayFrames(uint64_t start) {
    static const char* const kEngineLoop = "EngineLoop";
    // Five frames 1000 ticks apart, the last one ending at start + 4950. The tests close the
    // window 6000 after start, when all five are complete.
    for (uint64_t t = start; t < start + 5000; t += 1000) {
      Begin(kEngineLoop, t);
      Begin("GameLoop", t + 100);
      End("GameLoop", t + 400);
      Begin("RenderAll", t + 500);
      End("RenderAll", t + 900);
      End(kEngineLoop, t + 950);
    }
  }

  std::shared_ptr<FakeFile>& FileFor(const std::wstring& suffix) { return files_[suffix]; }

  ReportFileOpener Opener() {
    return [this](const std::wstring& path) -> std::unique_ptr<AppendTarget> {
      // Takes the first dot in the path, so the folder and base name must not have one.
      const std::wstring suffix = path.substr(path.find(L'.'));
      std::shared_ptr<FakeFile>& file = files_[suffix];
      if (!file) file = std::make_shared<FakeFile>();
      if (suffix == L".zones.txt") {  // created anew each window
        // Clears the text but not the write count, so failAt runs on through the windows: call 3
        // is the write of window 3.
        file->content.clear();
        file->position = 0;
      }
      return std::make_unique<FakeTarget>(file);
    };
  }

  std::map<std::wstring, std::shared_ptr<FakeFile>> files_;
  std::vector<std::string> warnings_;
};

TEST_F(ReportFileSetTest, AFullDiskDropsWholeWindowsAndWarnsOncePerFile) {
  Settings settings;
  InstallResults results;
  results.zoneProfiler = true;
  results.frameTrace = true;
  // Failures are set per write call after the header (call 1): the window-2 rows
  // of .zones.csv tear, window 3 fails outright; .frames.csv writes short in
  // window 3; .windows.csv loses its header and gets it back with window 2.
  const auto prepare = [this](const std::wstring& suffix, std::map<int, uint32_t> failAt,
                              std::map<int, uint32_t> shortAt) {
    auto file = std::make_shared<FakeFile>();
    file->failAt = std::move(failAt);
    file->shortAt = std::move(shortAt);
    files_[suffix] = file;
  };
  // Call 2 is window 1, so 40 bytes of window 2 get out at call 3 and none of window 3 at call 4.
  prepare(L".zones.csv", {{3, 40}, {4, 0}}, {});
  prepare(L".frames.csv", {}, {{4, 17}});
  prepare(L".windows.csv", {{1, 10}}, {});
  prepare(L".zones.txt", {{3, 30}}, {});
  const ReportLog log = [this](int level, std::string_view line) {
    if (level == kWarn) warnings_.emplace_back(line);
  };
  ReportFileSet writer(L"C:\\Game\\Tamrisk", results, Opener(), [](uint32_t e) { return "error " + std::to_string(e); },
                       log);
  ReporterCore core(settings, results, *profiler_, writer, ReporterHost{});
  core.Begin(0);
  for (uint64_t window = 1; window <= 5; ++window) {
    PlayFrames(window * 10000);
    core.CloseWindow(window * 10000 + 6000);
  }

  // The failed header costs no window: .windows.csv still ends up with rows for all five.
  const std::pair<const wchar_t*, uint64_t> expectedDrops[] = {
      {L".zones.csv", 2}, {L".frames.csv", 1}, {L".windows.csv", 0}, {L".tracked.csv", 0}};
  for (const auto& [suffix, drops] : expectedDrops) {
    SCOPED_TRACE(std::string(suffix, suffix + wcslen(suffix)));
    const std::vector<std::string> lines = Lines(files_[suffix]->content);
    ASSERT_FALSE(lines.empty());
    const size_t columns = Columns(lines[0]);
    EXPECT_EQ(lines[0].rfind("window,", 0), 0u);
    // A window can have several rows, so distinct first fields are counted: .zones.csv keeps
    // windows 1, 4 and 5, which is 5 - 2.
    std::set<std::string> windows;
    for (size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(Columns(lines[i]), columns) << lines[i];
      windows.insert(lines[i].substr(0, lines[i].find(',')));
    }
    EXPECT_EQ(windows.size(), 5 - drops);
  }
  EXPECT_EQ(files_[L".zones.csv"]->content.find("\n2,"), std::string::npos);
  EXPECT_EQ(files_[L".zones.csv"]->content.find("\n3,"), std::string::npos);
  EXPECT_NE(files_[L".zones.csv"]->content.find("\n4,"), std::string::npos);
  EXPECT_EQ(writer.File(ReportFileId::kZones)->DroppedWindows(), 2u);
  EXPECT_EQ(writer.File(ReportFileId::kZonesText)->DroppedWindows(), 1u);
  // The text file starts empty at each opening, so what is left at the end is window 5 and not the
  // windows before it.
  EXPECT_EQ(files_[L".zones.txt"]->content.rfind("Window 5:", 0), 0u);

  // In order of events. The second loss in .zones.csv, at window 3, adds no line, and neither does
  // the failed header of .windows.csv.
  EXPECT_EQ(warnings_, (std::vector<std::string>{
                           "Report file Tamrisk.zones.csv: cannot write (error 112); rows of window 2 dropped",
                           "Report file Tamrisk.zones.txt: cannot write (error 112); rows of window 3 dropped",
                           "Report file Tamrisk.frames.csv: cannot write (short write); rows of window 3 dropped",
                       }));
}

// A null target leaves the file object in place but not open; its rows go nowhere, and no window
// counts as dropped.
TEST_F(ReportFileSetTest, AFileThatCannotBeCreatedStaysSilent) {
  InstallResults results;
  results.zoneProfiler = true;
  ReportFileSet writer(
      L"C:\\Game\\Tamrisk", results, [](const std::wstring&) { return std::unique_ptr<AppendTarget>(); },
      [](uint32_t) { return std::string("?"); },
      [this](int level, std::string_view line) {
        if (level == kWarn) warnings_.emplace_back(line);
      });
  ReporterCore core(Settings{}, results, *profiler_, writer, ReporterHost{});
  core.Begin(0);
  PlayFrames(1000);
  core.CloseWindow(7000);
  EXPECT_FALSE(writer.File(ReportFileId::kZones)->IsOpen());
  EXPECT_EQ(writer.File(ReportFileId::kZones)->DroppedWindows(), 0u);
  EXPECT_TRUE(warnings_.empty());
}

// Compares the files the constructor opens, order included. .zones.txt is not in the lists because
// the constructor does not open it.
TEST_F(ReportFileSetTest, EachFeatureHasItsFilesInTheirOrder) {
  struct Case {
    bool zoneProfiler, gpuZones, frameTrace, census, probes;
    std::vector<std::wstring> created;
  };
  // GPU zones need the zone profiler: alone, as in the third case, they create no file.
  const Case cases[] = {
      {true, true, false, false, false, {L".zones.csv", L".gpuzones.csv", L".tracked.csv", L".windows.csv"}},
      {true, false, false, false, false, {L".zones.csv", L".tracked.csv", L".windows.csv"}},
      {false, true, false, false, false, {}},
      {true, false, false, false, true,
       {L".zones.csv", L".tracked.csv", L".windows.csv", L".jobs.csv", L".scripts.csv", L".newton.csv"}},
      {false, false, false, false, true, {L".jobs.csv", L".scripts.csv", L".newton.csv"}},
      {true, true, true, true, true,
       {L".zones.csv", L".gpuzones.csv", L".tracked.csv", L".windows.csv", L".frames.csv", L".census.csv",
        L".jobs.csv", L".scripts.csv", L".newton.csv"}},
      {false, false, false, true, false, {L".census.csv"}},
  };
  for (const Case& c : cases) {
    InstallResults results;
    results.zoneProfiler = c.zoneProfiler;
    results.gpuZones = c.gpuZones;
    results.frameTrace = c.frameTrace;
    results.census = c.census;
    results.jobQueueProbe = results.scriptProbe = results.newtonProbe = c.probes;
    // The opener holds references to these two, so they are declared ahead of the writer and
    // outlive it.
    std::vector<std::wstring> created;
    std::map<std::wstring, std::shared_ptr<FakeFile>> files;
    ReportFileSet writer(
        L"C:\\Game\\Tamrisk", results,
        [&](const std::wstring& path) -> std::unique_ptr<AppendTarget> {
          const std::wstring suffix = path.substr(path.find(L'.'));
          created.push_back(suffix);
          files[suffix] = std::make_shared<FakeFile>();
          return std::make_unique<FakeTarget>(files[suffix]);
        },
        [](uint32_t) { return std::string("?"); }, [](int, std::string_view) {});
    EXPECT_EQ(created, c.created);
    if (c.probes) {
      const std::string newton = files[L".newton.csv"]->content;
      EXPECT_EQ(Columns(newton), 97u);
      // Pins neighbouring column names, commas included, so columns swapped at these places fail
      // even when the count stays 97.
      EXPECT_NE(newton.find(",last_step,perf0_us,"), std::string::npos);
      EXPECT_NE(newton.find(",thread15_us,collide_calls,"), std::string::npos);
      EXPECT_NE(newton.find(",contact_main_us,set_matrix,"), std::string::npos);
      EXPECT_TRUE(newton.ends_with(",requested_threads,applied_threads,step\n"));
      EXPECT_EQ(files[L".jobs.csv"]->content.rfind("window,elapsed_s,step,site,", 0), 0u);
      EXPECT_EQ(files[L".scripts.csv"]->content, "window,elapsed_s,step,calls,total_us,excl_us,key\n");
      writer.BeginWindow(1);
      writer.Append(ReportFileId::kNewton, "1,5.000\n");
      // newton is a copy taken before the append, so skipping its length leaves just the new row.
      EXPECT_EQ(files[L".newton.csv"]->content.substr(newton.size()), "1,5.000\n");
    }
    if (c.census) {
      EXPECT_EQ(files[L".census.csv"]->content,
                "window,elapsed_s,slot,m_outside,m_engine,m_tick,m_variable,m_draw,m_render,m_callback,m_present,"
                "o_outside,o_engine,o_tick,o_variable,o_draw,o_render,o_callback,o_present\n");
      writer.BeginWindow(2);
      // 19 fields like the header; m_tick is 3 and o_render is 1.
      writer.Append(ReportFileId::kCensus, "2,10.000,5,0,0,3,0,0,0,0,0,0,0,0,0,0,1,0,0\n");
      EXPECT_TRUE(files[L".census.csv"]->content.ends_with("o_present\n2,10.000,5,0,0,3,0,0,0,0,0,0,0,0,0,0,1,0,0\n"));
    } else {
      // A feature that is not installed has no file object at all, unlike a file that could not be
      // created.
      EXPECT_EQ(writer.File(ReportFileId::kCensus), nullptr);
    }
    if (!c.gpuZones || !c.zoneProfiler) {
      EXPECT_EQ(writer.File(ReportFileId::kGpuZones), nullptr);
      continue;
    }
    EXPECT_EQ(files[L".gpuzones.csv"]->content, "window,elapsed_s,node,parent,depth,calls,gpu_us,gpu_excl_us,path\n");
    writer.BeginWindow(1);
    writer.Append(ReportFileId::kGpuZones, "1,1.000,-1,-1,0,1,5.0,5.0,(RenderAll)\n");
    // 65 is the length of the header line with its newline.
    EXPECT_EQ(files[L".gpuzones.csv"]->content.substr(65), "1,1.000,-1,-1,0,1,5.0,5.0,(RenderAll)\n");
  }
}

}  // namespace
}  // namespace tamrisk::testing
