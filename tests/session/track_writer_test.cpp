/*
 * Drives TrackWriter against FakeSink, which records the bytes and the size of every Write in a
 * SinkState. Start writes the 24-byte header at once, Append buffers 32-byte samples until the
 * buffer is full, and Flush or Close sends them on. Destroying the sink is what sets closed, so
 * that flag shows when the writer let go of its file. The failure tests give the sink a byte
 * budget and read the remains back with RecordedTrack.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "session/track_reader.h"
#include "session/track_writer.h"
#include "tests/session/allocation_count.h"
#include "tests/session/track_fakes.h"

namespace tamrisk {
namespace {

using session_test::FakeSink;
using session_test::FakeSource;
using session_test::HeaderBytes;
using session_test::SampleBytes;
using session_test::SampleOf;
using session_test::SinkState;

class TrackWriterTest : public ::testing::Test {
 protected:
  TrackWriter writer{[this](std::wstring_view text) { warnings.emplace_back(text); }};
  std::vector<std::wstring> warnings;
  SinkState sink;
  int32_t nextTick = 0;

  void Start(int32_t rate = 60, int32_t passLimit = 4) {
    writer.Start(std::make_unique<FakeSink>(sink), L"C:\\runs\\r1.track", rate, passLimit);
  }
  // Ticks run on from one call to the next, so samples from several flushes compare equal to one
  // SamplesBytes run.
  void AppendAndFlush(int samples) {
    for (int i = 0; i < samples; ++i) writer.Append(SampleOf(nextTick++));
    writer.Flush();
  }
};

std::string SamplesBytes(int32_t first, int32_t count) {
  std::string bytes;
  for (int32_t tick = first; tick < first + count; ++tick) bytes += SampleBytes(tick);
  return bytes;
}

TEST_F(TrackWriterTest, WritesTheHeaderOfRateAndPassLimit) {
  Start(144, 8);
  EXPECT_EQ(sink.bytes, HeaderBytes(144, 8));
  EXPECT_EQ(sink.writes, std::vector<uint32_t>{24});
}

TEST_F(TrackWriterTest, WritesAllBufferedSamplesInOneWritePerFlush) {
  Start();
  for (int i = 0; i < 3; ++i) writer.Append(SampleOf(nextTick++));
  EXPECT_EQ(writer.BufferedBytes(), 96u);
  writer.Flush();
  EXPECT_EQ(writer.BufferedBytes(), 0u);
  writer.Flush();  // nothing buffered: no write
  AppendAndFlush(2);
  // The header, 3 * 32 bytes, then 2 * 32; the empty flush between them leaves no entry.
  EXPECT_EQ(sink.writes, (std::vector<uint32_t>{24, 96, 64}));
  EXPECT_EQ(sink.bytes, HeaderBytes(60, 4) + SamplesBytes(0, 5));
  EXPECT_FALSE(sink.closed);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TrackWriterTest, CloseWritesWhatIsBufferedThenClosesAndLaterSamplesAreDropped) {
  Start();
  writer.Append(SampleOf(0));
  writer.Append(SampleOf(1));
  writer.Close();
  EXPECT_TRUE(sink.closed);
  EXPECT_EQ(sink.bytes, HeaderBytes(60, 4) + SamplesBytes(0, 2));
  writer.Append(SampleOf(2));
  EXPECT_EQ(writer.BufferedBytes(), 0u);
  writer.Flush();
  EXPECT_EQ(sink.writes, (std::vector<uint32_t>{24, 64}));
}

TEST_F(TrackWriterTest, StartingAnotherTrackClosesTheOpenOneWithItsSamples) {
  Start();
  writer.Append(SampleOf(0));
  SinkState second;
  writer.Start(std::make_unique<FakeSink>(second), L"next.track", 30, 2);
  EXPECT_TRUE(sink.closed);
  EXPECT_EQ(sink.bytes, HeaderBytes(60, 4) + SamplesBytes(0, 1));
  EXPECT_EQ(second.bytes, HeaderBytes(30, 2));
  EXPECT_EQ(writer.BufferedBytes(), 0u);
}

TEST_F(TrackWriterTest, ATrackWithoutAFileWritesNothingButKeepsTheLastMarker) {
  writer.Start(nullptr, L"Z:\\missing\\r1.track", 60, 4);
  uint32_t marker = 99;
  EXPECT_FALSE(writer.LastMarker(marker));
  CameraSample sample = SampleOf(0);
  sample.marker = 7;
  // With a null sink the sample is not buffered, yet its marker is still remembered.
  writer.Append(sample);
  EXPECT_EQ(writer.BufferedBytes(), 0u);
  writer.Flush();
  writer.Close();
  ASSERT_TRUE(writer.LastMarker(marker));
  EXPECT_EQ(marker, 7u);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TrackWriterTest, TheLastMarkerOutlivesCloseAndIsClearedByTheNextStart) {
  Start();
  CameraSample sample = SampleOf(0);
  sample.marker = 3;
  writer.Append(sample);
  sample.marker = 4;
  writer.Append(sample);
  writer.Close();
  uint32_t marker = 0;
  ASSERT_TRUE(writer.LastMarker(marker));
  EXPECT_EQ(marker, 4u);
  SinkState second;
  writer.Start(std::make_unique<FakeSink>(second), L"next.track", 60, 4);
  EXPECT_FALSE(writer.LastMarker(marker));
}

TEST_F(TrackWriterTest, AppendingAndFlushingAllocateNothingOnceStarted) {
  // The fake disk takes its room up front, so any allocation counted is the writer's.
  sink.bytes.reserve(24 + 32 * (1000 + 4 * TrackWriter::kReservedSamples));
  // The header, 1000 single flushes and 4 full ones make 1005 writes, which fit without growing
  // the vector.
  sink.writes.reserve(1100);
  // Start stays outside the counted block, because creating the sink allocates.
  Start();
  {
    AllocationCount count;
    for (int i = 0; i < 1000; ++i) AppendAndFlush(1);
    for (int i = 0; i < 4; ++i) AppendAndFlush(static_cast<int>(TrackWriter::kReservedSamples));
    EXPECT_EQ(count.Allocations(), 0u);
  }
  EXPECT_EQ(sink.bytes.size(), 24u + 32u * (1000 + 4 * TrackWriter::kReservedSamples));
}

TEST_F(TrackWriterTest, AFullBufferIsWrittenBeforeItWouldGrow) {
  sink.bytes.reserve(24 + 32 * 600);
  sink.writes.reserve(8);
  Start();
  {
    AllocationCount count;
    for (int i = 0; i < 600; ++i) writer.Append(SampleOf(nextTick++));
    EXPECT_EQ(count.Allocations(), 0u);
  }
  const uint32_t full = 32 * TrackWriter::kReservedSamples;
  // No Flush was called, so both full writes come from Append itself. With a reserve of 256, for
  // example, 88 samples or 2816 bytes would be left for Close.
  EXPECT_EQ(sink.writes, (std::vector<uint32_t>{24, full, full}));
  EXPECT_EQ(writer.BufferedBytes(), 32u * (600 - 2 * TrackWriter::kReservedSamples));
  writer.Close();
  EXPECT_EQ(sink.bytes, HeaderBytes(60, 4) + SamplesBytes(0, 600));
}

// One way for the disk to give out, with the state it must leave behind. A lastTick of -1 means no
// whole sample reached the file.
struct FailureCase {
  const char* name;
  std::vector<int> flushes;  // samples per flush, ticks from 0
  uint64_t budget;           // bytes the disk takes
  bool shortWrites;
  bool cutWorks;
  uint64_t keptBytes;      // file size afterwards
  int32_t lastTick;        // tick named in the warning
  size_t writesAtFailure;  // write calls up to and including the failing one
};

// In the first case the budget is 98 bytes: the header and two samples take 88, the third sample
// gets 10 in, and the file is cut back to 88 with tick 1 last. The 256-sample case fails in its
// second flush after 100 whole samples and 5 bytes, so the last tick kept is 256 + 99 = 355. A
// short write that reports success counts as a failure too, so the written size matters as well as
// the result.
const FailureCase kFailureCases[] = {
    {"disk full inside the third one-sample flush", {1, 1, 1, 1}, 24 + 64 + 10, false, true, 24 + 64, 1, 4},
    {"short write inside the third flush", {1, 1, 1, 1}, 24 + 64 + 10, true, true, 24 + 64, 1, 4},
    {"failure with nothing written", {1, 1, 1, 1}, 24 + 64, false, true, 24 + 64, 1, 4},
    {"failure inside a 256-sample flush keeps its whole samples", {256, 256, 256}, 24 + 32 * 356 + 5, false, true,
     24 + 32 * 356, 355, 3},
    {"header cut short", {1, 1}, 10, false, true, 0, -1, 1},
    {"header written, the first sample cut short", {2, 1}, 24 + 3, false, true, 24, -1, 2},
    {"the cut fails: torn bytes of less than a sample stay", {1, 1, 1}, 24 + 32 + 20, false, false, 24 + 32 + 20, 0,
     3},
};

TEST_F(TrackWriterTest, AFailedWriteCutsBackToTheLastWholeSampleWarnsOnceAndStopsTheTrack) {
  for (const FailureCase& c : kFailureCases) {
    SCOPED_TRACE(c.name);
    // The previous case ended with its sink destroyed, so no old FakeSink is left that could set
    // closed in this fresh state.
    sink = SinkState();
    sink.budget = c.budget;
    sink.shortWrites = c.shortWrites;
    sink.cutWorks = c.cutWorks;
    warnings.clear();
    nextTick = 0;

    Start();
    // Some cases flush again after the failure; the write count below shows that those samples
    // never reach the sink.
    for (int samples : c.flushes) AppendAndFlush(samples);
    EXPECT_EQ(sink.writes.size(), c.writesAtFailure);
    EXPECT_TRUE(sink.closed);
    EXPECT_EQ(sink.bytes.size(), c.keptBytes);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              L"cannot write C:\\runs\\r1.track; the camera track ends at tick " + std::to_wstring(c.lastTick));

    // What stays on disk reads back as exactly the samples up to the warned tick.
    RecordedTrack track;
    FakeSource source(sink.bytes);
    if (c.keptBytes < 24) {
      EXPECT_FALSE(track.Read(source));
    } else {
      ASSERT_TRUE(track.Read(source));
      // Ticks start at 0, so the count is one more than the last tick, and -1 gives an empty
      // track. Where the cut failed, the 20 torn bytes are less than a sample and the reader skips
      // them.
      ASSERT_EQ(track.Count(), static_cast<uint32_t>(c.lastTick + 1));
      if (c.lastTick >= 0) {
        EXPECT_EQ(track.SampleAt(c.lastTick)->tick, c.lastTick);
      }
    }

    // The rest of the track writes nothing and says nothing more.
    AppendAndFlush(3);
    writer.Close();
    EXPECT_EQ(sink.writes.size(), c.writesAtFailure);
    EXPECT_EQ(sink.bytes.size(), c.keptBytes);
    EXPECT_EQ(warnings.size(), 1u);
  }
}

TEST_F(TrackWriterTest, ANewTrackAfterAFailureWritesAgain) {
  // Room for the header and 6 bytes of the first sample, so the first flush fails.
  sink.budget = 30;
  Start();
  AppendAndFlush(1);
  ASSERT_EQ(warnings.size(), 1u);
  SinkState second;
  writer.Start(std::make_unique<FakeSink>(second), L"next.track", 60, 4);
  writer.Append(SampleOf(5));
  writer.Close();
  EXPECT_EQ(second.bytes, HeaderBytes(60, 4) + SampleBytes(5));
  // Still the one warning from the first track; the new Start cleared the failure.
  EXPECT_EQ(warnings.size(), 1u);
}

}  // namespace
}  // namespace tamrisk
