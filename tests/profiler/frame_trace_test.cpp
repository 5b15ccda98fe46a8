/*
 * Feeds invented zone and swap times into a FrameTrace and checks the records popped from its
 * ring, then the CSV rows and log line that FrameReporter makes from them. Times pile up between
 * frames until OnFrameZoneEnd() turns them into one record and starts again from zero. The clock
 * frequency is shared state, so tests that depend on it set it first and set another value at
 * their end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/log_format.h"
#include "profiler/clock.h"
#include "profiler/frame_report.h"
#include "profiler/frame_trace.h"
#include "tests/profiler/recording_writer.h"

namespace tamrisk::testing {
namespace {

class FrameTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetClockFrequency(1e6, true);
    trace_ = std::make_unique<FrameTrace>();
    trace_->SetActive(true);
  }
  void TearDown() override { SetClockFrequency(3e9, false); }

  // A frame with `ticks` GameLoops of 10 µs, a 20 µs RenderAll and 5 µs of swaps.
  void Frame(uint64_t begin, uint64_t length, int ticks, bool rendered = true) {
    // Each GameLoop time also counts as one tick, so ticks = 2 gives a record with ticks 2 and
    // zoneTime[0] 20.
    for (int i = 0; i < ticks; ++i) trace_->AddZoneTime(kColumnGameLoop, 10);
    if (rendered) trace_->AddZoneTime(kColumnRenderAll, 20);
    trace_->AddSwapTime(5);
    // The subtraction is unsigned, so length must be at least 10 * ticks + 20; a length of 100
    // with 2 ticks leaves 60 exclusive. The 20 comes off even when nothing was rendered.
    trace_->OnFrameZoneEnd(begin, begin + length, length - 10 * ticks - 20, 1, length, true);
  }

  std::vector<FrameRecord> Drain() {
    // Pop() returns how many records it wrote, so the buffer starts at full ring size and is then
    // cut to that number.
    std::vector<FrameRecord> records(kFrameRingSize);
    records.resize(trace_->Ring().Pop(records.data(), records.size()));
    return records;
  }

  std::unique_ptr<FrameTrace> trace_;
};

TEST_F(FrameTraceTest, CommitStampsMarkerSessionTickSwapAndTiming) {
  // Static because the reader lambda captures nothing, and such a lambda cannot read an ordinary
  // local variable.
  static bool timingReadable = true;
  trace_->SetEngineTimingReader([](FrameEngineTiming& out) {
    if (!timingReadable) return false;
    out = FrameEngineTiming{60, 4, 1};
    return true;
  });
  trace_->ExchangeMarker(3);
  trace_->SetSessionTick(17);
  Frame(1000, 100, 2);
  // From here the reader returns false, and the second record must carry rate 0 and limitFps 255
  // instead of the values read before.
  timingReadable = false;
  trace_->SetSessionTick(-1);
  Frame(1100, 100, 0, false);

  const auto records = Drain();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].ticks, 2u);
  EXPECT_EQ(records[0].zoneTime[0], 20u);
  EXPECT_EQ(records[0].rendered, 1u);
  EXPECT_EQ(records[0].swapTime, 5u);
  EXPECT_EQ(records[0].marker, 3u);
  EXPECT_EQ(records[0].sessionTick, 17);
  EXPECT_EQ(records[0].rate, 60u);
  EXPECT_EQ(records[0].passLimit, 4u);
  EXPECT_EQ(records[0].limitFps, 1u);
  EXPECT_EQ(records[1].ticks, 0u) << "the record is reset after each frame";
  EXPECT_EQ(records[1].zoneTime[0], 0u);
  EXPECT_EQ(records[1].swapTime, 5u) << "the accumulator is taken, not summed again";
  EXPECT_EQ(records[1].rate, 0u);
  EXPECT_EQ(records[1].limitFps, 255u);
  EXPECT_EQ(records[1].sessionTick, -1);
}

TEST_F(FrameTraceTest, InactiveTraceCommitsNothingButStillResets) {
  trace_->SetActive(false);
  Frame(1000, 100, 1);
  // The inactive frame's times must be gone by now; if they were kept, the next record would show
  // 1 tick and rendered 1.
  trace_->SetActive(true);
  Frame(1100, 100, 0, false);
  const auto records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].ticks, 0u);
  EXPECT_EQ(records[0].rendered, 0u);
}

TEST_F(FrameTraceTest, MovedTimeIsClosedOnceAndNeverNegative) {
  EXPECT_FALSE(trace_->CloseMovedTime(50));
  trace_->SetMovedStamp(100);
  // 130 - 100 adds 30 to column 1 and uses up the stamp, so the close at 200 finds none and
  // returns false.
  EXPECT_TRUE(trace_->CloseMovedTime(130));
  EXPECT_FALSE(trace_->CloseMovedTime(200));
  trace_->SetMovedStamp(300);
  EXPECT_TRUE(trace_->CloseMovedTime(250));  // clock went backwards: adds 0
  trace_->OnFrameZoneEnd(1000, 1100, 20, 0, 100, true);
  const auto records = Drain();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].zoneTime[1], 30u);
  EXPECT_EQ(records[0].engineExclusive, 0u) << "exclusive 20 minus 30 moved floors at 0";
}

TEST(FramesCsv, HeaderHasTwentySixColumns) {
  const std::string header = FramesCsvHeader();
  EXPECT_EQ(header,
            "window,begin_ms,interval_us,total_us,ticks,rendered,gameloop_us,variableupdate_us,ondraw_us,renderall_us,"
            "postrender_us,finalizerendering_us,flushrender_us,swapbuffers_us,waitandfinishrendering_us,other_us,"
            "sdl_swap_us,engine_excl_us,overhead_us,spin_count,spin_us,rate,pass_limit,limit_fps,marker,session_tick\n");
}

TEST(FramesCsv, RowOfOneRecord) {
  SetClockFrequency(2e6, true);  // two ticks per microsecond
  FrameRecord f;
  f.begin = 1000;
  f.end = 34335;
  // A different value per column makes a mixed-up order visible: column 0 holds 101 ticks and
  // prints as 50.5, column 9 holds 1001 and prints as 500.5.
  for (size_t i = 0; i < kFrameColumnCount; ++i) f.zoneTime[i] = 100 * (i + 1) + 1;
  f.swapTime = 7;
  f.engineExclusive = 2000;
  f.overhead = 3;
  f.spinCount = 2;
  f.spinTime = 50;
  f.rate = 60;
  f.passLimit = 8;
  f.marker = 4;
  f.sessionTick = -1;
  f.ticks = 2;
  f.rendered = 1;
  f.limitFps = 255;
  std::string row;
  AppendFrameRow(row, 3, f, 12.3456, 16667.26);
  EXPECT_EQ(row,
            "3,12.346,16667.3,16667.5,2,1,50.5,100.5,150.5,200.5,250.5,300.5,350.5,400.5,450.5,500.5,"
            "3.5,1000.0,1.5,2,25.0,60,8,-1,4,-1\n");
  SetClockFrequency(3e9, false);
}

TEST_F(FrameTraceTest, WindowRowsAndSummary) {
  RecordingWriter out;
  FrameReporter reporter;
  // Makes no row of its own; its 50 µs appear in the first frame's row as spin_count 1 and spin_us
  // 50.0.
  trace_->OnFrameZoneEnd(400, 450, 0, 0, 50, false);  // a spin pass before the first frame
  Frame(1000, 1000, 1);   // interval 0: first frame ever
  Frame(3000, 2000, 2);   // interval 2000
  Frame(6000, 1000, 5);   // interval 3000, in bin 4+
  // With the origin at 500, begin 1000 prints as 0.500 ms. The mean interval leaves out the first
  // frame, (2000 + 3000) / 2 = 2.500 ms, while logic is taken over all three: (10 + 20 + 50) / 3 =
  // 26.7 µs, shown as 0.027.
  reporter.WriteWindow(*trace_, 1, 2.0, 500, out);

  const std::string rows = out.files[ReportFileId::kFrames];
  EXPECT_EQ(out.appends[ReportFileId::kFrames], 1);
  EXPECT_EQ(rows,
            "1,0.500,0.0,1000.0,1,1,10.0,0.0,0.0,20.0,0.0,0.0,0.0,0.0,0.0,0.0,5.0,970.0,1.0,1,50.0,0,0,-1,0,-1\n"
            "1,2.500,2000.0,2000.0,2,1,20.0,0.0,0.0,20.0,0.0,0.0,0.0,0.0,0.0,0.0,5.0,1960.0,1.0,0,0.0,0,0,-1,0,-1\n"
            "1,5.500,3000.0,1000.0,5,1,50.0,0.0,0.0,20.0,0.0,0.0,0.0,0.0,0.0,0.0,5.0,930.0,1.0,0,0.0,0,0,-1,0,-1\n");
  ASSERT_EQ(out.log.size(), 1u);
  EXPECT_EQ(out.log[0].first, kInfo);
  EXPECT_EQ(out.log[0].second,
            "  frames 3 (1.5/s, 3 rendered), ticks per frame 0:0% 1:33% 2:33% 3:0% 4+:33% | mean ms: interval 2.500 "
            "logic 0.027 render 0.020 swap 0.000 (SDL 0.005) spin 0.017 engine 1.287 probe 0.001 | timer 0/s, 0 per "
            "pass, LimitFPS -1");

  // The next window starts its intervals from the last frame of this one.
  Frame(6500, 100, 0, false);
  reporter.WriteWindow(*trace_, 2, 2.0, 500, out);
  EXPECT_NE(out.files[ReportFileId::kFrames].find("\n2,6.000,500.0,100.0,0,0,"), std::string::npos);

  reporter.WriteWindow(*trace_, 3, 2.0, 500, out);
  EXPECT_EQ(out.log.back().second, "  frames: none");
  EXPECT_EQ(out.appends[ReportFileId::kFrames], 2) << "no rows, no write";
}

TEST_F(FrameTraceTest, FullRingDropsTheNewestAndTheSummarySaysHowMany) {
  // Nothing pops the ring during this loop, so the last five frames find it full.
  for (uint64_t i = 0; i < kFrameRingSize + 5; ++i) Frame(1000 + i * 100, 50, 1);
  EXPECT_EQ(trace_->DroppedFrames(), 5u);
  RecordingWriter out;
  FrameReporter reporter;
  reporter.WriteWindow(*trace_, 1, 5.0, 0, out);
  EXPECT_EQ(out.files[ReportFileId::kFrames].substr(0, 8), "1,1.000,") << "the oldest record is kept";
  ASSERT_EQ(out.log.size(), 1u);
  const std::string& line = out.log[0].second;
  EXPECT_EQ(line.substr(line.size() - 19), " | 5 frames dropped");

  // The first report emptied the ring, so this frame fits and the number of dropped frames does
  // not grow.
  Frame(900000000, 50, 1);
  reporter.WriteWindow(*trace_, 2, 5.0, 0, out);
  EXPECT_EQ(out.log.back().second.find("dropped"), std::string::npos) << "only growth since the last report";
}

}  // namespace
}  // namespace tamrisk::testing
