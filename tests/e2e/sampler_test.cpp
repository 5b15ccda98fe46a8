// The stack sampler inside the stand-in game: its start line, the sample file
// read back to its end, zones, scope flags, walks through the engine loop and
// through code without unwind data or outside every module, the modules file,
// records written while the game runs, the render thread as target, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "probes/sampler_format.h"
#include "tests/e2e/game_folder.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

// A folder name outside ASCII, so that ".modules.txt" shows its encoding.
const wchar_t kFolder[] = L"sampler B\u00fcnker \u6a21";
const char kFolderUtf8[] = "sampler B\xc3\xbcnker \xe6\xa8\xa1";

struct Range {
  uint64_t begin = 0, end = 0;
  bool Holds(uint64_t address) const { return begin != 0 && address >= begin && address < end; }
};

class SamplerInGame : public ::testing::Test {
 protected:
  SamplerInGame() : game_(kFolder) {
    game_.InstallGame();
    game_.InstallPlugin();
  }

  void Run(const std::string& probeKeys, const std::wstring& arguments) {
    game_.WriteFile(L"Tamrisk.ini", "[Probe]\r\nReportIntervalSeconds=1\r\n" + probeKeys);
    run_ = game_.Run(arguments, 120000);
    EXPECT_TRUE(run_.finished) << run_.output;
    EXPECT_EQ(run_.exitCode, 0u) << run_.output;
    log_ = game_.LogMessages();
  }
  void ReadSamples() { file_ = ParseSampleFile(game_.ReadFile(L"Tamrisk.samples.bin")); }

  Range Field(const std::string& name) const {
    return {static_cast<uint64_t>(SummaryField(run_, name)), static_cast<uint64_t>(SummaryField(run_, name + "_end"))};
  }

  // The numbers of each "  sampler:" window line.
  std::vector<std::vector<double>> WindowLines() const {
    std::vector<std::vector<double>> lines;
    for (const std::string& message : log_) {
      if (message.rfind("[INFO]   sampler: ", 0) != 0) continue;
      double v[6] = {};
      if (std::sscanf(message.c_str(),
                      "[INFO]   sampler: %lf wakeups/s, %lf samples/s (%lf frames avg), %lf out of scope, %lf failures, "
                      "%lf ms/s suspended",
                      &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) == 6)
        lines.push_back(std::vector<double>(v, v + 6));
    }
    return lines;
  }

  std::string Log() const { return JoinLines(log_); }
  // A sample's addresses in hex, for failure messages.
  static std::string Frames(const std::vector<uint64_t>& frames) {
    std::string text;
    char hex[24];
    for (uint64_t address : frames) {
      std::snprintf(hex, sizeof hex, " %llx", static_cast<unsigned long long>(address));
      text += hex;
    }
    return text;
  }

  GameFolder game_;
  GameRun run_;
  std::vector<std::string> log_;
  ParsedSampleFile file_;
  std::vector<Range> moduleRanges_;
};

TEST_F(SamplerInGame, MainThreadLogicScope) {
  Run("Sampler=1\r\nSampleHz=100\r\n",
      L"--startup-ms 300 --seconds 4 --leaf-work-us 2500 --no-unwind-work-us 2500 --anon-work-us 2500");
  const std::string start = FindLine(log_, "[INFO] Sampler running: main thread ");
  ASSERT_FALSE(start.empty()) << Log();
  EXPECT_NE(start.find(" modules, 100 Hz, "), std::string::npos) << start;
  EXPECT_TRUE(start.ends_with("timer, scope logic")) << start;

  // The modules file: sorted by base, as many lines as the start line counts, paths in UTF-8.
  const std::vector<std::string> modules = SplitLines(game_.ReadFile(L"Tamrisk.modules.txt"));
  EXPECT_NE(start.find(", " + std::to_string(modules.size()) + " modules,"), std::string::npos) << start;
  uint64_t lastBase = 0;
  bool exeListed = false;
  for (const std::string& line : modules) {
    unsigned long long base = 0, size = 0;
    int pathAt = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "0x%llx 0x%llx %n", &base, &size, &pathAt), 2) << line;
    EXPECT_GT(base, lastBase) << line;
    EXPECT_GT(size, 0u) << line;
    lastBase = base;
    const std::string path = line.substr(static_cast<size_t>(pathAt));
    exeListed |= path.find(kFolderUtf8) != std::string::npos && path.ends_with("\\amnesiathebunker.exe");
    moduleRanges_.push_back({base, base + size});
  }
  EXPECT_TRUE(exeListed) << game_.ReadFile(L"Tamrisk.modules.txt");

  // The file reads back to its last byte; every sample is of the logic part.
  ReadSamples();
  ASSERT_TRUE(file_.headerValid);
  EXPECT_TRUE(file_.recordsExact);
  ASSERT_FALSE(file_.samples.empty());
  const CsvTable zones = ParseCsv(game_.ReadFile(L"Tamrisk.zones.csv"));
  std::set<int> nodes;
  for (size_t row = 0; row < zones.rows.size(); ++row) nodes.insert(static_cast<int>(zones.Number(row, "node")));
  for (const ParsedSample& sample : file_.samples) {
    EXPECT_TRUE(sample.logic);
    EXPECT_EQ(sample.reserved, 0);
    EXPECT_TRUE(sample.zone == -1 || nodes.count(sample.zone)) << sample.zone;
  }

  // Each kind of code the tick runs, placed by the game's own ranges.
  const Range leaf = Field("stack_leaf"), noUnwind = Field("stack_no_unwind"), anon = Field("stack_anon");
  const Range leafCaller = Field("stack_leaf_caller"), pass = Field("stack_run_pass"), engine = Field("stack_run_engine");
  ASSERT_TRUE(leaf.begin && noUnwind.begin && anon.begin && leafCaller.begin && pass.begin && engine.begin)
      << run_.output;
  const auto throughLoop = [&](const std::vector<uint64_t>& frames, size_t from) {
    const auto inPass = std::find_if(frames.begin() + from, frames.end(), [&](uint64_t a) { return pass.Holds(a); });
    return inPass != frames.end() && std::any_of(inPass + 1, frames.end(), [&](uint64_t a) { return engine.Holds(a); });
  };
  size_t inLeaf = 0, inNoUnwind = 0, inAnon = 0, others = 0, othersThroughLoop = 0;
  for (const ParsedSample& sample : file_.samples) {
    const std::vector<uint64_t>& f = sample.frames;
    if (leaf.Holds(f[0])) {
      inLeaf += 1;
      ASSERT_GE(f.size(), 2u);
      EXPECT_TRUE(leafCaller.Holds(f[1])) << "stepped once through the return address at the stack pointer";
      EXPECT_TRUE(throughLoop(f, 2)) << "and on with the tables";
    } else if (anon.Holds(f[0])) {
      inAnon += 1;
      EXPECT_EQ(f.size(), 1u) << "outside every module: one address";
    } else if (std::any_of(f.begin(), f.end(), [&](uint64_t a) { return noUnwind.Holds(a); })) {
      inNoUnwind += 1;
      EXPECT_FALSE(noUnwind.Holds(f[0])) << "only ever sampled as a caller: it spins in its callee";
      EXPECT_TRUE(noUnwind.Holds(f.back())) << "a caller without unwind data ends the walk" << Frames(f);
    } else if (std::none_of(moduleRanges_.begin(), moduleRanges_.end(), [&](const Range& r) { return r.Holds(f[0]); })) {
      EXPECT_EQ(f.size(), 1u) << "outside every module (the system's own code): one address";
    } else {
      others += 1;
      othersThroughLoop += throughLoop(f, 0);
      EXPECT_TRUE(throughLoop(f, 0)) << Frames(f);
    }
  }
  EXPECT_GT(inLeaf, 0u);
  EXPECT_GT(inNoUnwind, 0u);
  EXPECT_GT(inAnon, 0u);
  EXPECT_GT(others, 0u);
  EXPECT_EQ(othersThroughLoop, others) << "tick samples pass through the engine loop's pass and RunEngine";

  // Scope logic leaves samples out; records of the first two windows are in the file while the game runs.
  const std::vector<std::vector<double>> lines = WindowLines();
  ASSERT_GE(lines.size(), 3u) << Log();
  double outOfScope = 0;
  for (const std::vector<double>& line : lines) outOfScope += line[3];
  EXPECT_GT(outOfScope, 0);
  const double firstTwo = lines[0][1] + lines[1][1];
  EXPECT_GT(firstTwo, 20);
  EXPECT_GE(static_cast<double>(file_.samples.size()), firstTwo - 2) << Log();
}

TEST_F(SamplerInGame, RenderThreadTakesEverySample) {
  Run("Sampler=1\r\nSampleHz=400\r\nSampleThread=render\r\n[RenderThread]\r\nEnabled=1\r\n",
      L"--window 1 --startup-ms 500 --seconds 2 --rate 120 --render-gl 2");
  const std::string start = FindLine(log_, "[INFO] Sampler running: render thread ");
  ASSERT_FALSE(start.empty()) << Log();
  EXPECT_TRUE(start.ends_with(", 400 Hz, high-resolution timer, scope logic") ||
              start.ends_with(", 400 Hz, standard timer, scope logic"))
      << start;
  ReadSamples();
  ASSERT_TRUE(file_.headerValid);
  EXPECT_TRUE(file_.recordsExact);
  ASSERT_FALSE(file_.samples.empty()) << Log();
  for (const ParsedSample& sample : file_.samples) EXPECT_FALSE(sample.logic);
  for (const std::vector<double>& line : WindowLines()) EXPECT_EQ(line[3], 0) << "the scope is the main thread's";
}

TEST_F(SamplerInGame, Refusals) {
  Run("Sampler=1\r\nZones=0\r\n", L"--seconds 0.5");
  EXPECT_TRUE(HasLine(log_, "[WARN] Sampler needs the zone profiler; not started")) << Log();
  EXPECT_EQ(FindLine(log_, "[INFO] Sampler running"), "");
  EXPECT_FALSE(game_.Exists(L"Tamrisk.samples.bin"));

  ASSERT_TRUE(CreateDirectoryW(game_.File(L"Tamrisk.samples.bin").c_str(), nullptr));
  Run("Sampler=1\r\n", L"--startup-ms 200 --seconds 0.8");
  EXPECT_EQ(FindLine(log_, "[INFO] Sampler running"), "");
  const std::string error = FindLine(log_, "[ERROR] Sampler: cannot create ");
  EXPECT_NE(error.find(kFolderUtf8), std::string::npos) << Log();
  EXPECT_TRUE(error.ends_with("\\Tamrisk.samples.bin")) << Log();
}

}  // namespace
}  // namespace tamrisk::testing
