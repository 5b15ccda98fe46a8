// The Windows side: native thread-local zone stacks, report files, the reporter thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

#include "core/append_target_win.h"
#include "profiler/profiler_api.h"
#include "profiler/report_files.h"
#include "profiler/reporter.h"
#include "profiler/zone_tls_win.h"
#include "tests/support/win_files.h"

namespace tamrisk {
namespace {

// Each thread must get its own zeroed stack, and the same one on every call.
TEST(ZoneStackTls, EveryThreadHasItsOwnZeroedStack) {
  ZoneThreadState& mine = ThisThreadZoneStack();
  EXPECT_EQ(&mine, &ThisThreadZoneStack());
  mine.depth = 5;

  constexpr int kThreads = 6;
  std::vector<ZoneThreadState*> seen(kThreads);
  // Starts at 99 so that a thread which never stored its sum fails the check for zero.
  std::vector<uint32_t> depths(kThreads, 99);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      ZoneThreadState& stack = ThisThreadZoneStack();
      // Adds up fields from the start of the block and the flags of its very last entry, so
      // leftovers at either end show as a nonzero sum.
      depths[t] = stack.depth + stack.skipped + stack.entries[kZoneStackDepth - 1].flags;
      stack.depth = 100 + t;
      seen[t] = &stack;
      Sleep(20);  // keep every thread alive so no block is reused
      EXPECT_EQ(ThisThreadZoneStack().depth, 100u + t);
    });
  }
  for (auto& thread : threads) thread.join();
  std::set<ZoneThreadState*> distinct(seen.begin(), seen.end());
  distinct.insert(&mine);
  // Six workers and this thread make seven different addresses.
  EXPECT_EQ(distinct.size(), kThreads + 1u);
  for (uint32_t depth : depths) EXPECT_EQ(depth, 0u);
  EXPECT_EQ(mine.depth, 5u);
  // This thread's stack lives on after the test, and the reporter test below uses it again, so it
  // must be left empty.
  mine.depth = 0;
}

std::wstring TempPath(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  GetTempPathW(MAX_PATH, folder);
  // GetTempPathW ends the folder with a backslash, so the name can follow directly.
  return std::wstring(folder) + name;
}

using testing::ReadFileBytes;

TEST(ReportFiles, HeaderThenAppends) {
  const std::wstring path = TempPath(L"tamrisk_report_files_test.csv");
  ReportHandle file = CreateReportFile(path, "a,b\n");
  ASSERT_NE(file, nullptr);
  AppendReport(file, "1,2\n");
  // An empty piece adds nothing and a null handle is ignored, so neither may show up in the bytes
  // read back.
  AppendReport(file, "");
  AppendReport(file, "3,4\n");
  AppendReport(nullptr, "ignored");
  // The caller owns the handle and deletes it before the file is read back and removed.
  delete file;
  EXPECT_EQ(ReadFileBytes(path), "a,b\n1,2\n3,4\n");
  DeleteFileW(path.c_str());
  EXPECT_EQ(CreateReportFile(L"Z:\\no\\such\\folder\\x.csv", "h\n"), nullptr);
}

// The real handle as the appender's target: a cut puts the end back where the
// dropped piece began, and the next piece follows the last whole one.
TEST(ReportFiles, HandleTargetCutsBackToTheLastWholePiece) {
  const std::wstring path = TempPath(L"tamrisk_cut_back_test.csv");
  std::unique_ptr<AppendTarget> target = OpenReportTarget(path);
  ASSERT_NE(target, nullptr);
  uint32_t written = 0, error = 0;
  ASSERT_TRUE(target->Write("h\n1\n", 4, written, error));
  ASSERT_TRUE(target->Write("2,tor", 5, written, error));
  // The first write is 4 bytes long and the torn one runs from 4 to 9. After the cut to 4 the next
  // piece must start at 4, not at 9, or a gap would remain.
  ASSERT_TRUE(target->CutTo(4));
  ASSERT_TRUE(target->Write("3\n", 2, written, error));
  target.reset();
  EXPECT_EQ(ReadFileBytes(path), "h\n1\n3\n");
  DeleteFileW(path.c_str());
  // Only the start is compared, since the system's own message text depends on its language.
  EXPECT_EQ(SystemErrorText(112).rfind("error 112", 0), 0u);
}

TEST(Reporter, FlushWritesTheWindowAndEnds) {
  const std::wstring base = TempPath(L"tamrisk_reporter_test");
  Settings settings;
  // An interval far longer than the test leaves the flush to write the one window that is checked.
  settings.reportIntervalSeconds = 60;
  InstallResults results;
  results.zoneProfiler = true;
  results.frameTrace = true;
  // Set before the zones below run, so that their frame is recorded.
  SetFrameTraceActive(true);

  ZoneProfiler& profiler = TheZoneProfiler();
  ZoneThreadState& stack = ThisThreadZoneStack();
  const uint32_t id = GetCurrentThreadId();
  static const char* const kEngineLoop = "EngineLoop";
  profiler.OnBegin(stack, id, kEngineLoop, ReadTsc());
  // The tick inside makes this pass a frame. An EngineLoop pass with no zone in it counts as idle
  // and would give no frame row.
  profiler.OnBegin(stack, id, "GameLoop", ReadTsc());
  profiler.OnEnd(stack, id, "GameLoop", ReadTsc());
  profiler.OnEnd(stack, id, kEngineLoop, ReadTsc());

  std::wstring reason;
  // The reason is a wide string, which a narrow test message cannot print, so only its length is
  // shown.
  ASSERT_TRUE(StartReporter(settings, base, results, reason)) << reason.size();
  // The files are read right after this call, so it must not return before the window is written.
  FlushReport(10000);

  const std::string windows = ReadFileBytes(base + L".windows.csv");
  EXPECT_EQ(windows.rfind("window,elapsed_s,window_s,frames,ticks,", 0), 0u);
  EXPECT_NE(windows.find("\n1,"), std::string::npos) << windows;
  EXPECT_NE(windows.find(",1,1,"), std::string::npos) << "one frame, one tick: " << windows;
  const std::string frames = ReadFileBytes(base + L".frames.csv");
  // One line end for the header and one for the single frame.
  EXPECT_EQ(std::count(frames.begin(), frames.end(), '\n'), 2) << frames;
  EXPECT_NE(ReadFileBytes(base + L".zones.txt").find("EngineLoop"), std::string::npos);
  EXPECT_NE(ReadFileBytes(base + L".zones.csv").find("main"), std::string::npos);
  FlushReport(100);  // the reporter has ended: returns at once
  for (const wchar_t* suffix : {L".windows.csv", L".frames.csv", L".zones.txt", L".zones.csv", L".tracked.csv"})
    DeleteFileW((base + suffix).c_str());
}

}  // namespace
}  // namespace tamrisk
