#include "tools/report/presentmon_csv.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/report/log_facts.h"

namespace tamrisk::report {
namespace {

FrameColumns ThreeFrames() {
  FrameColumns frames;
  frames.beginMs = {0.0, 16.7, 40.05};
  frames.intervalUs = {0.0, 16700.0, 23350.0};
  frames.totalUs = {1500, 1400, 1300};
  frames.sdlSwapUs = {400.0, 250.5, 0.0};
  frames.ticks = {1, 1, 2};
  frames.rendered = {1, 1, 0};
  frames.marker = {0, 0, 1};
  frames.sessionTick = {-1, -1, -1};
  return frames;
}

TEST(PresentMonCsvTest, ColumnsAndRowsOfASmallRun) {
  LogFacts log;
  log.processId = 348;
  log.dxgiPresent = true;
  const std::string csv = PresentMonCsv(ThreeFrames(), log);
  // PresentMon 1.x's standard columns, in its order; the first frame (no frame before it) has no row;
  // the frame that rendered nothing is a dropped present.
  EXPECT_EQ(
      "Application,ProcessID,SwapChainAddress,Runtime,SyncInterval,PresentFlags,AllowsTearing,PresentMode,"
      "WasBatched,DwmNotified,Dropped,TimeInSeconds,MsBetweenPresents,MsBetweenDisplayChange,MsInPresentAPI,"
      "MsUntilRenderComplete,MsUntilDisplayed\n"
      "amnesiathebunker.exe,348,0x0000000000000000,DXGI,-1,0,0,Unknown,0,0,0,0.016700,16.7000,0.0000,0.2505,0.0000,0.0000\n"
      "amnesiathebunker.exe,348,0x0000000000000000,DXGI,-1,0,0,Unknown,0,0,1,0.040050,23.3500,0.0000,0.0000,0.0000,0.0000\n",
      csv);
  EXPECT_EQ(std::string(kPresentMonHeader), csv.substr(0, csv.find('\n') + 1));
}

TEST(PresentMonCsvTest, WithoutALogTheProcessIsUnknownAndTheRuntimeOpenGl) {
  const std::string csv = PresentMonCsv(ThreeFrames(), LogFacts{});
  EXPECT_NE(std::string::npos, csv.find("\namnesiathebunker.exe,0,0x0000000000000000,OpenGL,-1,"));
}

struct LogCase {
  std::string name;
  std::string log;
  uint32_t processId;
  std::string application;
  bool dxgi;
};

TEST(LogFactsTest, BannerHostAndPresentPath) {
  const LogCase cases[] = {
      {"stand-in run",
       "[2027-01-05 03:45:36.371] [INFO] Tamrisk 1.0.0 (ASI plugin), PID 348\r\n"
       "[2027-01-05 03:45:36.371] [INFO] Host: Z:\\work\\game\\amnesiathebunker.exe\r\n",
       348, "amnesiathebunker.exe", false},
      {"a later version's banner, a renamed executable",
       "[x] [INFO] Tamrisk 2.3.1 (ASI plugin), PID 7\n[x] [INFO] Host: C:/Games/Bunker/Bunker.exe\n", 7, "Bunker.exe",
       false},
      {"DXGI present set up", "[x] [INFO] Tamrisk 1.0.0 (ASI plugin), PID 1\n[x] [INFO] DXGI present: flip model, 2 buffers\n",
       1, "amnesiathebunker.exe", true},
      {"DXGI present given up later",
       "[x] [INFO] DXGI present: flip model, 2 buffers\n[x] [WARN] DXGI present: device removed; GL presents from now on\n",
       0, "amnesiathebunker.exe", false},
      {"DXGI present never used", "[x] [WARN] DXGI present not used: no D3D11\n", 0, "amnesiathebunker.exe", false},
      {"no banner", "[x] [INFO] Settings: Enabled=1\n", 0, "amnesiathebunker.exe", false},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.name);
    const LogFacts facts = ParseLogFacts(c.log);
    EXPECT_EQ(c.processId, facts.processId);
    EXPECT_EQ(c.application, facts.application);
    EXPECT_EQ(c.dxgi, facts.dxgiPresent);
  }
}

}  // namespace
}  // namespace tamrisk::report
