#include <gtest/gtest.h>

#include <functional>

#include "core/settings.h"
#include "tests/core/ini_fixture.h"

namespace tamrisk {
namespace {

using testing::ReadIniText;

const wchar_t kDefaultSummary[] =
    L"Enabled=1 Zones=1 Newton=1 Jobs=1 Scripts=1 Sampler=0 SampleHz=2000 SampleScope=logic "
    L"ReportIntervalSeconds=5 ZoneDepth=0 FrameTrace=0 Present=native LockStep=off RenderThread=0 Census=0 "
    L"CensusVirtualCalls=1 CensusGl=1 CensusExclude=\"std::,Concurrency::,type_info\" Session=off NewtonThreads=0 "
    L"NewtonSolverModel=-1 NewtonFrictionModel=-1 NewtonPlatform=-1 Steps=\"\" StepWindows=3";

TEST(Settings, MissingFileGivesTheDefaultSummaryLine) {
  EXPECT_EQ(FormatSettings(ReadIniText("")), kDefaultSummary);
  EXPECT_EQ(FormatSettings(Settings{}), kDefaultSummary);
}

struct Case {
  const char* ini;
  std::function<void(const Settings&)> check;
};

TEST(Settings, ReadersParseClampAndFallBack) {
  const Case cases[] = {
      {"[Probe]\nSampleHz=50\n", [](const Settings& s) { EXPECT_EQ(s.sampleHz, 100); }},
      {"[Probe]\nSampleHz=99999\n", [](const Settings& s) { EXPECT_EQ(s.sampleHz, 8000); }},
      {"[Probe]\nSampleHz=2k\n", [](const Settings& s) { EXPECT_EQ(s.sampleHz, 2000); }},
      {"[Probe]\nReportIntervalSeconds=0\n", [](const Settings& s) { EXPECT_EQ(s.reportIntervalSeconds, 1); }},
      {"[Probe]\nReportIntervalSeconds=-5\n", [](const Settings& s) { EXPECT_EQ(s.reportIntervalSeconds, 1); }},
      {"[Probe]\nReportIntervalSeconds=120\n", [](const Settings& s) { EXPECT_EQ(s.reportIntervalSeconds, 60); }},
      {"[Probe]\nZoneDepth=99999999999\n", [](const Settings& s) { EXPECT_EQ(s.zoneDepth, 64); }},
      {"[General]\nEnabled=YES\n", [](const Settings& s) { EXPECT_TRUE(s.enabled); }},
      {"[General]\nEnabled=  off  \n", [](const Settings& s) { EXPECT_FALSE(s.enabled); }},
      {"[General]\nEnabled=0\n", [](const Settings& s) { EXPECT_FALSE(s.enabled); }},
      {"[General]\nEnabled=maybe\n", [](const Settings& s) { EXPECT_TRUE(s.enabled); }},
      {"[Probe]\nFrameTrace=On\n", [](const Settings& s) { EXPECT_TRUE(s.frameTrace); }},
      {"[RenderThread]\nSpinMicroseconds=200\n",
       [](const Settings& s) {
         EXPECT_EQ(s.mainSpinMicroseconds, 200);
         EXPECT_EQ(s.renderSpinMicroseconds, 200);
       }},
      {"[RenderThread]\nSpinMicroseconds=-3\nRenderSpinMicroseconds=7.5\n",
       [](const Settings& s) {
         EXPECT_EQ(s.mainSpinMicroseconds, 0);
         EXPECT_EQ(s.renderSpinMicroseconds, 7.5);
       }},
      {"[RenderThread]\nOverlapCulling=true\nOverlapPasses=false\n",
       [](const Settings& s) {
         EXPECT_TRUE(s.overlapCulling);
         EXPECT_TRUE(s.overlapPasses);
       }},
      {"[LockStep]\nMode=Paced\nMaxStepMs=500\n",
       [](const Settings& s) {
         EXPECT_EQ(s.lockStepMode, L"paced");
         EXPECT_EQ(s.maxStepMs, 100);
       }},
      {"[LockStep]\nMode=fast\nMaxStepMs=50\n",
       [](const Settings& s) {
         EXPECT_EQ(s.lockStepMode, L"off");
         EXPECT_EQ(s.maxStepMs, 1000.0 / 60.0);
       }},
      {"[LockStep]\nMode=variable\nMaxStepMs=abc\n", [](const Settings& s) { EXPECT_EQ(s.maxStepMs, 1000.0 / 60.0); }},
      {"[Census]\nExclude=-\n", [](const Settings& s) { EXPECT_EQ(s.censusExclude, L""); }},
      {"[Census]\nExclude=  \n", [](const Settings& s) { EXPECT_EQ(s.censusExclude, L"std::,Concurrency::,type_info"); }},
      {"[Census]\nExclude=Foo::, Bar\n", [](const Settings& s) { EXPECT_EQ(s.censusExclude, L"Foo::, Bar"); }},
      {"[RenderThread]\nRenderMask=0x0F\n", [](const Settings& s) { EXPECT_EQ(s.renderMask, 15u); }},
      {"[RenderThread]\nRenderMask=ff\n", [](const Settings& s) { EXPECT_EQ(s.renderMask, 0u); }},
      {"[RenderThread]\nRenderMask=017\n", [](const Settings& s) { EXPECT_EQ(s.renderMask, 15u); }},
      {"[RenderThread]\nAffinity=Sibling\nMainCpu=99\n",
       [](const Settings& s) {
         EXPECT_EQ(s.affinity, L"sibling");
         EXPECT_EQ(s.mainCpu, 63);
       }},
      {"[Probe]\nSampleScope=ALL\nSampleThread=Render\n",
       [](const Settings& s) {
         EXPECT_EQ(s.sampleScope, L"all");
         EXPECT_TRUE(s.sampleThreadRender);
       }},
      {"[Session]\nMode=Record\nRecording=C:\\Runs\\One\nLimitFPS=maybe\nStartTimeoutSeconds=1\n",
       [](const Settings& s) {
         EXPECT_EQ(s.sessionMode, L"record");
         EXPECT_EQ(s.sessionRecording, L"C:\\Runs\\One");
         EXPECT_EQ(s.sessionLimitFps, L"");
         EXPECT_EQ(s.sessionStartTimeoutSeconds, 10);
       }},
      {"[Experiment]\nSteps=Baseline, NewtonThreads4\n",
       [](const Settings& s) { EXPECT_EQ(s.experimentSteps, L"baseline, newtonthreads4"); }},
      {"[Fixes]\nGroundGraceRate=2500\n", [](const Settings& s) { EXPECT_EQ(s.groundGraceRate, 1000); }},
      {"[FieldWatch]\nObjectsPerClass=5\nLagStage=SETUP\n",
       [](const Settings& s) {
         EXPECT_EQ(s.fieldWatchObjectsPerClass, 1024);
         EXPECT_TRUE(s.fieldWatchLagStageSetup);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    c.check(ReadIniText(c.ini));
  }
}

// Every float key: NaN keeps the default (it would pass any clamp), infinities clamp.
TEST(Settings, FloatKeysRefuseNanAndClampInfinities) {
  struct FloatKey {
    const char* ini;  // section header and any key the float needs to be read at all
    const char* key;
    double Settings::*field;
    double fallback, minimum, maximum;
  };
  const FloatKey keys[] = {
      {"[Fixes]\n", "GroundGraceRate", &Settings::groundGraceRate, 0, 0, 1000},
      {"[RenderThread]\n", "SpinMicroseconds", &Settings::mainSpinMicroseconds, 50, 0, 100000},
      {"[RenderThread]\n", "MainSpinMicroseconds", &Settings::mainSpinMicroseconds, 50, 0, 100000},
      {"[RenderThread]\n", "RenderSpinMicroseconds", &Settings::renderSpinMicroseconds, 50, 0, 100000},
      {"[LockStep]\nMode=variable\n", "MaxStepMs", &Settings::maxStepMs, 1000.0 / 60.0, 1, 100},
      {"[Session]\n", "StartDelaySeconds", &Settings::sessionStartDelaySeconds, 5, 0, 600},
      {"[Session]\n", "ExitDelaySeconds", &Settings::sessionExitDelaySeconds, 3, 0, 600},
      {"[Session]\n", "StartTimeoutSeconds", &Settings::sessionStartTimeoutSeconds, 180, 10, 3600},
      {"[Session]\n", "AutoRecordAfterSeconds", &Settings::sessionAutoRecordAfterSeconds, 5, 0, 600},
      {"[Session]\n", "AutoRecordSeconds", &Settings::sessionAutoRecordSeconds, 0, 0, 36000},
  };
  struct Value {
    const char* text;
    int expected;  // 0 the default, -1 the minimum, +1 the maximum
  };
  const Value values[] = {{"nan", 0}, {"NaN", 0}, {"-nan", 0}, {"nan(123)", 0},
                          {"inf", 1}, {"+Infinity", 1}, {"-inf", -1}, {"-INFINITY", -1}};
  for (const FloatKey& key : keys) {
    for (const Value& value : values) {
      const std::string ini = std::string(key.ini) + key.key + "=" + value.text + "\n";
      SCOPED_TRACE(ini);
      const Settings s = ReadIniText(ini);
      const double expected = value.expected == 0 ? key.fallback : value.expected < 0 ? key.minimum : key.maximum;
      EXPECT_EQ(s.*key.field, expected);
      EXPECT_EQ(FormatSettings(s).find(L"nan"), std::wstring::npos);
    }
  }
}

TEST(Settings, LongValueIsCutTo511Characters) {
  const std::string longValue(600, 'x');
  EXPECT_EQ(ReadIniText("[Session]\nRecording=" + longValue + "\n").sessionRecording, std::wstring(511, L'x'));
}

TEST(Settings, SummaryShowsOptionalItemsInOrder) {
  const Settings s = ReadIniText(
      "[Probe]\nReport=false\nSampleThread=render\nGpuZones=1\nCharBody=1\n"
      "[Fixes]\nGroundGraceRate=59.9\n"
      "[Present]\nMode=DXGI\nInterop=nvdx\n"
      "[Capture]\nTicks=10,20\n"
      "[LockStep]\nMode=variable\nMaxStepMs=20\n"
      "[RenderThread]\nEnabled=1\nMainSpinMicroseconds=10.9\nAffinity=cores\nMainCpu=2\nRenderMask=0x0F\n"
      "OverlapCulling=1\nJobs=1\nJobWorkers=3\nPatchAnimationCheck=0\nSkipPresent=1\n"
      "[Census]\nExclude=-\n"
      "[FieldWatch]\nEnabled=1\nClasses=cA,cB\nLag=1\n"
      "[Session]\nMode=playback\nRecording=r1\nAutoLoad=save1\n");
  EXPECT_EQ(FormatSettings(s),
            L"Enabled=1 Zones=1 Newton=1 Jobs=1 Scripts=1 Sampler=0 SampleHz=2000 SampleScope=logic "
            L"SampleThread=render Report=0 ZoneDepth=0 FrameTrace=0 GpuZones=1 CharBody=1 GroundGraceRate=59 "
            L"Present=dxgi/nvdx Capture=\"10,20\" HashEvery=0 LockStep=variable MaxStepMs=20.000000 "
            L"RenderThread=1 Spin=10/50us Affinity=cores MainCpu=2 RenderMask=15 AsyncPresent=0 OverlapPasses=1 "
            L"OverlapCulling=1 Jobs=1/3 PatchAnimationCheck=0 SkipPresent=1 Census=0 CensusVirtualCalls=1 "
            L"CensusGl=1 CensusExclude=\"\" FieldWatch=\"cA,cB\" Paths=\"\" Lag=1 Session=playback "
            L"Recording=\"r1\" StartDelay=5.000000 ExitDelay=3.000000 ForceRate=auto RedirectSaves=1 "
            L"LimitFPS=engine VariableUpdate=tick FollowGameTime=auto RecordFromSave=0 AutoLoad=\"save1\" "
            L"AutoRecordAfter=5.000000 AutoRecordSeconds=0.000000 AutoRecordInput=\"\" NewtonThreads=0 "
            L"NewtonSolverModel=-1 NewtonFrictionModel=-1 NewtonPlatform=-1 Steps=\"\" StepWindows=3");
}

}  // namespace
}  // namespace tamrisk
