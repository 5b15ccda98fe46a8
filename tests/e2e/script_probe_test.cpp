// The script probe inside the stand-in game: every execution the game made
// counted under its key in ".scripts.csv" (main thread and worker, names
// short, long, with a comma and null, no Prepare, nested), the two lines per
// window, and the refusal of each tampered site with the game left working.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/in_game_test.h"
#include "tests/e2e/report_reading.h"

namespace tamrisk::testing {
namespace {

const char kIni[] = "[Probe]\r\nReportIntervalSeconds=1\r\n";

// The stand-in's scripts and their keys, all executed in the tick: name A |
// name B | the name Prepare was given. Long names are cut to 47 characters,
// the prepared one to 95, the key to 159; commas become spaces.
const char kTickKey[] = "tick|game|void OnTick(float  int)|OnTick";
const char kWorkerKey[] = "tick+w|game|void OnTick(float  int)|OnTick";
const char kLongKey[] =
    "tick|maps/01_bunker_entrance/01_bunker_entrance_leve|void OnPlayerEntersFloodedCorridor(string &in a|"
    "OnPlayerEntersFloodedCorridorWhileCarryingTheLanternAndThe";
const char kNullKey[] = "tick|||OnNullObjects";
const char kLoneKey[] = "tick|game|void OnIdle()|?";
const char kOuterKey[] = "tick|game|void OnOuter()|OnOuter";
const char kInnerKey[] = "tick|game|void OnUpdate()|OnUpdate";

struct KeyTotals {
  double calls = 0, totalUs = 0, exclusiveUs = 0;
  size_t rows = 0;
};

std::map<std::string, KeyTotals> TotalsByKey(const CsvTable& csv) {
  std::map<std::string, KeyTotals> totals;
  for (size_t i = 0; i < csv.rows.size(); ++i) {
    KeyTotals& t = totals[csv.Text(i, "key")];
    t.calls += csv.Number(i, "calls");
    t.totalUs += csv.Number(i, "total_us");
    t.exclusiveUs += csv.Number(i, "excl_us");
    t.rows += 1;
  }
  return totals;
}

struct LockLine {
  double acquires = 0, acquireMs = 0, releases = 0, releaseMs = 0;
};

std::vector<LockLine> LockLines(const std::vector<std::string>& log) {
  std::vector<LockLine> lines;
  for (const std::string& message : log) {
    LockLine l;
    if (std::sscanf(message.c_str(),
                    "[INFO]   AngelScript RW lock per tick: %lf shared acquires (%lf ms), %lf releases (%lf ms)",
                    &l.acquires, &l.acquireMs, &l.releases, &l.releaseMs) == 4)
      lines.push_back(l);
  }
  return lines;
}

class ScriptProbeInGame : public InGameTest {
 protected:
  // The plugin installs during the load; the run stays up past one more report window.
  void Run(const std::wstring& arguments) {
    RunGame(kIni, L"--startup-ms 700 --seconds 2 --linger-ms 1300 " + arguments);
    EXPECT_EQ(Field("bad_arguments"), 0) << "the sites' arguments reached the game as passed";
  }
  CsvTable Scripts() const { return ParseCsv(game_.ReadFile(L"Tamrisk.scripts.csv")); }
};

TEST_F(ScriptProbeInGame, CountsEveryExecutionUnderItsKey) {
  Run(L"--scripts 2 --script-worker 3 --script-locks 2 --script-work-us 300:100");
  EXPECT_TRUE(HasLine(log_, "[INFO] Script probe installed")) << Log();
  ASSERT_GT(Field("ticks"), 60);
  EXPECT_EQ(Field("script_tick"), 2 * Field("ticks"));
  EXPECT_EQ(Field("script_worker"), 3 * Field("ticks"));

  const CsvTable csv = Scripts();
  EXPECT_EQ(csv.headerLine, "window,elapsed_s,step,calls,total_us,excl_us,key");
  for (const std::vector<std::string>& row : csv.rows) EXPECT_EQ(row.size(), 7u) << "no comma inside a field";
  for (size_t i = 0; i < csv.rows.size(); ++i) {
    EXPECT_EQ(csv.Text(i, "step"), "base");
    EXPECT_GT(csv.Number(i, "calls"), 0) << "a key that did not run has no row";
  }

  const std::map<std::string, KeyTotals> totals = TotalsByKey(csv);
  const std::map<std::string, std::string> fieldOfKey = {
      {kTickKey, "script_tick"}, {kWorkerKey, "script_worker"}, {kLongKey, "script_long"},
      {kNullKey, "script_null"}, {kLoneKey, "script_lone"},     {kOuterKey, "script_outer"},
      {kInnerKey, "script_inner"},
  };
  for (const auto& [key, field] : fieldOfKey) {
    SCOPED_TRACE(key);
    ASSERT_EQ(totals.count(key), 1u) << csv.rows.size() << " rows";
    EXPECT_GT(Field(field), 0);
    EXPECT_EQ(totals.at(key).calls, Field(field)) << "every execution the game made, once";
  }
  EXPECT_EQ(totals.size(), fieldOfKey.size()) << "no other key";

  // The outer script's time holds the inner one's: what is left is its own.
  // Each figure is rounded to 0.1 us per row.
  const KeyTotals& outer = totals.at(kOuterKey);
  const KeyTotals& inner = totals.at(kInnerKey);
  EXPECT_LT(outer.exclusiveUs, outer.totalUs);
  EXPECT_GT(outer.exclusiveUs, 0);
  const double rounding = 0.05 * static_cast<double>(outer.rows * 2 + inner.rows);
  EXPECT_NEAR(outer.exclusiveUs + inner.totalUs, outer.totalUs, rounding);
  EXPECT_NEAR(inner.exclusiveUs, inner.totalUs, 0.1 * static_cast<double>(inner.rows));

  // One line of each kind per window; the lock line per tick, from the
  // windows' ticks back to the pairs the game made.
  const CsvTable windows = ParseCsv(game_.ReadFile(L"Tamrisk.windows.csv"));
  const std::vector<LockLine> locks = LockLines(log_);
  ASSERT_EQ(locks.size(), windows.rows.size()) << Log();
  EXPECT_EQ(CountContaining(log_, "[INFO]   scripts excl ms/tick:"), windows.rows.size());
  double acquires = 0, releases = 0, slack = 0;
  for (size_t w = 0; w < locks.size(); ++w) {
    const double ticks = windows.Number(w, "ticks");
    acquires += locks[w].acquires * ticks;
    releases += locks[w].releases * ticks;
    slack += 0.05 * ticks + 1;
    if (ticks == 0) {
      EXPECT_EQ(locks[w].acquires, 0) << "window " << w + 1;
    }
  }
  EXPECT_NEAR(acquires, Field("lock_pairs"), slack);
  EXPECT_NEAR(releases, Field("lock_pairs"), slack);
}

TEST_F(ScriptProbeInGame, RefusesATamperedSiteAndLeavesTheGameItsScripts) {
  struct Case {
    const wchar_t* tampering;
    const char* reason;
  };
  // Each patch keeps the instruction's meaning (a REX.W on a push, the other
  // encoding of an xor), so the game runs as before.
  const Case cases[] = {
      {L"--patch-byte 0x30DA90=0x48", "script Prepare signature mismatch at RVA 0x30DA90"},
      {L"--patch-byte 0x64DA60=0x48 --patch-byte 0x759225=0x31", "script Execute signature mismatch at RVA 0x64DA60"},
      {L"--patch-byte 0x759205=0x31", "AngelScript read/write lock signature mismatch at RVA 0x759200"},
      {L"--patch-byte 0x759225=0x31", "AngelScript read/write lock signature mismatch at RVA 0x759220"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    Run(std::wstring(L"--scripts 1 --script-worker 1 --script-locks 1 ") + c.tampering);
    EXPECT_TRUE(HasLine(log_, std::string("[ERROR] Script probe disabled: ") + c.reason)) << Log();
    EXPECT_EQ(CountContaining(log_, "scripts excl ms/tick"), 0u);
    EXPECT_EQ(CountContaining(log_, "AngelScript RW lock"), 0u);
    EXPECT_EQ(Scripts().rows.size(), 0u);
    EXPECT_EQ(Field("script_tick"), Field("ticks"));
    EXPECT_EQ(Field("script_inner"), Field("ticks"));
    EXPECT_EQ(Field("lock_pairs"), Field("ticks"));
  }
}

}  // namespace
}  // namespace tamrisk::testing
