#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/feature_table.h"
#include "core/wide_text.h"

namespace tamrisk {
namespace {

using Line = std::pair<int, std::wstring>;

std::vector<std::string> g_installed;
std::set<std::string> g_failing;
std::vector<Line> g_lines;

void RecordLine(int level, std::wstring_view line) { g_lines.emplace_back(level, std::wstring(line)); }

// Records the call; fails with "<name> broke" when the case names it.
template <const char* kName>
bool FakeInstall(FeatureContext& context) {
  g_installed.push_back(kName);
  if (!g_failing.contains(kName)) return true;
  context.reason = WidenAscii(kName) + L" broke";
  return false;
}

constexpr char kState[] = "state";
constexpr char kZones[] = "zones";
constexpr char kTrace[] = "trace";
constexpr char kStep[] = "step";
constexpr char kQuiet[] = "quiet";

bool ZonesOn(const Settings& s, const InstallState&) { return s.zones; }
bool TraceOn(const Settings& s, const InstallState&) { return s.frameTrace; }
bool StepOn(const Settings& s, const InstallState&) { return s.lockStepMode != L"off"; }
bool QuietOn(const Settings& s, const InstallState&) { return s.coreClock; }
bool ZonesInstalled(const Settings&, const InstallState& state) { return state.zoneProfiler; }

// Shaped like the real rows: one always on, one a later row needs, one with
// every line, one that keeps no result and writes nothing.
constexpr FeatureRow kRows[] = {
    {kState, kAlways, kNoDependency, FakeInstall<kState>, kNoLine, {L"State unavailable: ", kWarn},
     &InstallState::engineState},
    {kZones, ZonesOn, kNoDependency, FakeInstall<kZones>, kNoLine, {L"Zones disabled: ", kError},
     &InstallState::zoneProfiler},
    {kTrace, TraceOn, {ZonesInstalled, {L"Trace needs zones", kWarn}}, FakeInstall<kTrace>,
     {L"Trace installed", kInfo}, {L"Trace disabled: ", kError}, &InstallState::frameTrace},
    {kStep, StepOn, kNoDependency, FakeInstall<kStep>, kNoLine, {L"Step disabled: ", kError},
     &InstallState::lockStep},
    {kQuiet, QuietOn, kNoDependency, FakeInstall<kQuiet>, kNoLine, kNoLine, kNoResult},
};

struct Flags {
  bool engineState, zoneProfiler, frameTrace, lockStep;
  bool operator==(const Flags&) const = default;
};

struct TableCase {
  const char* what;
  bool zones, frameTrace, lockStep, quiet;
  std::set<std::string> failing;
  std::vector<std::string> installed;
  std::vector<Line> lines;
  Flags results;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.what; }

class FeatureTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(FeatureTable, InstallsInOrderSkipsWithALineAndGoesOnAfterFailures) {
  const TableCase& c = GetParam();
  Settings settings;
  settings.zones = c.zones;
  settings.frameTrace = c.frameTrace;
  settings.lockStepMode = c.lockStep ? L"paced" : L"off";
  settings.coreClock = c.quiet;
  g_installed.clear();
  g_lines.clear();
  g_failing = c.failing;
  const HostImage image;
  std::wstring reason;
  InstallState state;
  state.census = true;  // a flag no row owns keeps its value
  const std::wstring basePath = L"C:\\game\\Tamrisk";
  FeatureContext context{settings, image, basePath, reason, state};

  InstallFeatureRows(kRows, context, RecordLine);

  EXPECT_EQ(g_installed, c.installed);
  EXPECT_EQ(g_lines, c.lines);
  EXPECT_EQ((Flags{state.engineState, state.zoneProfiler, state.frameTrace, state.lockStep}), c.results);
  EXPECT_TRUE(state.census);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FeatureTable,
    ::testing::Values(
        TableCase{"every row on and working", true, true, true, true, {},
                  {"state", "zones", "trace", "step", "quiet"}, {{kInfo, L"Trace installed"}},
                  {true, true, true, true}},
        TableCase{"conditions off: only the row without one runs, silently", false, false, false, false, {},
                  {"state"}, {}, {true, false, false, false}},
        TableCase{"dependency switched off: the skip line instead of the install", false, true, true, false, {},
                  {"state", "step"}, {{kWarn, L"Trace needs zones"}}, {true, false, false, true}},
        TableCase{"dependency failed: its failure line, then the skip line", true, true, true, false, {"zones"},
                  {"state", "zones", "step"},
                  {{kError, L"Zones disabled: zones broke"}, {kWarn, L"Trace needs zones"}},
                  {true, false, false, true}},
        TableCase{"every install fails: each line quotes its own reason", true, true, true, true,
                  {"state", "zones", "step", "quiet"}, {"state", "zones", "step", "quiet"},
                  {{kWarn, L"State unavailable: state broke"},
                   {kError, L"Zones disabled: zones broke"},
                   {kWarn, L"Trace needs zones"},
                   {kError, L"Step disabled: step broke"}},
                  {false, false, false, false}},
        TableCase{"a row with both lines writes only its failure line", true, true, false, false, {"trace"},
                  {"state", "zones", "trace"}, {{kError, L"Trace disabled: trace broke"}},
                  {true, true, false, false}}));

}  // namespace
}  // namespace tamrisk
