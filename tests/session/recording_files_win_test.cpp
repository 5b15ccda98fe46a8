// The recording files through real files under wine. The log is one handle per
// process, so the program opens it once and every test reads it back.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/log.h"
#include "profiler/profiler_api.h"
#include "session/camera_sample.h"
#include "session/recording_files.h"
#include "tests/session/summary_parser.h"
#include "tests/support/win_files.h"

namespace tamrisk {
namespace {

using testing::FileExists;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The pose is a plain function of the tick, so a test can build the same sample again later and
// compare it with what was read back. Tick 4 gives x 2 and z -1.
CameraSample Sample(int32_t tick, uint32_t marker) {
  CameraPose pose;
  pose.x = 0.5f * tick;
  pose.y = 1.0f;
  pose.z = -0.25f * tick;
  pose.angle1 = 0.1f;
  pose.angle2 = 0.2f;
  return MakeCameraSample(tick, marker, &pose);
}

// Folder and log are made once and shared by every test here, so each test uses its own file
// names, and log lines pile up from one test to the next.
class RecordingFiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = testing::MakeTempFolder(L"Tamrisk session files");
    log_ = folder_ + L"\\Tamrisk.log";
    ASSERT_TRUE(OpenLog(log_));
  }
  // Reads the log from disk on each call, so lines written since the last call count too. The
  // search goes on one character after each hit.
  static size_t LogCount(const std::string& text) {
    const std::string log = ReadFileBytes(log_);
    size_t count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  static std::wstring folder_, log_;
};
std::wstring RecordingFiles::folder_, RecordingFiles::log_;

TEST_F(RecordingFiles, ATrackRecordedTickByTickReadsBackAndReadingLeavesTheFileAlone) {
  const std::wstring path = folder_ + L"\\run.track";
  CreateTrack(path);
  for (int32_t tick = 0; tick < 600; ++tick) {
    AppendSample(Sample(tick, static_cast<uint32_t>(tick / 100)));
    FlushTrack();
    ASSERT_EQ(BufferedTrackBytes(), 0u);
  }
  CloseTrack();
  const std::string bytes = ReadFileBytes(path);
  // A 24 byte header and 600 samples of 32 bytes: 24 + 19200.
  ASSERT_EQ(bytes.size(), 19224u);
  EXPECT_EQ(bytes.substr(0, 8), "ATBTRK01");

  ASSERT_TRUE(ReadTrack(path));
  EXPECT_EQ(ReadFileBytes(path), bytes);
  ASSERT_EQ(RecordedSampleCount(), 600u);
  // No engine in this process: the header's rate and pass limit are 0.
  EXPECT_EQ(RecordedTrackHeader().rate, 0);
  EXPECT_EQ(RecordedTrackHeader().passLimit, 0);
  for (int32_t tick : {0, 299, 599}) {
    const CameraSample* sample = RecordedSampleAt(tick);
    ASSERT_NE(sample, nullptr);
    const CameraSample expected = Sample(tick, static_cast<uint32_t>(tick / 100));
    // Compares raw bytes, so the whole sample has to come back, not just fields that are equal as
    // numbers. Ticks 299 and 599 carry markers 2 and 5.
    EXPECT_EQ(std::memcmp(sample, &expected, sizeof expected), 0) << tick;
  }
  EXPECT_EQ(RecordedSampleAt(600), nullptr);
  EXPECT_EQ(RecordedSampleAt(-1), nullptr);

  // A refused file and a missing one keep the track read before; neither is written.
  const std::wstring bad = folder_ + L"\\bad-rate.track";
  // Only the rate is changed, so nothing else can cause the refusal. It is stored low byte first:
  // 0xA1 + 0x86 * 256 + 0x01 * 65536 = 161 + 34304 + 65536. Byte 15 can stay, because the rate was
  // 0 before.
  std::string badBytes = bytes;
  badBytes[12] = static_cast<char>(0xA1);  // rate 100001
  badBytes[13] = static_cast<char>(0x86);
  badBytes[14] = 0x01;
  ASSERT_TRUE(WriteFileBytes(bad, badBytes));
  EXPECT_FALSE(ReadTrack(bad));
  EXPECT_EQ(ReadFileBytes(bad), badBytes);
  EXPECT_FALSE(ReadTrack(folder_ + L"\\missing.track"));
  EXPECT_FALSE(FileExists(folder_ + L"\\missing.track"));
  EXPECT_EQ(RecordedSampleCount(), 600u);
  ASSERT_NE(RecordedSampleAt(599), nullptr);
  EXPECT_EQ(RecordedSampleAt(599)->tick, 599);
}

TEST_F(RecordingFiles, PlaybackSizedFlushesAndAHeaderOnlyTrack) {
  const std::wstring path = folder_ + L"\\session.track";
  CreateTrack(path);
  for (int32_t tick = 0; tick < 300; ++tick) {
    AppendSample(Sample(tick, 0));
    // The threshold is passed at 256 samples, when 256 * 32 = 8192 bytes are waiting. The flush
    // empties the buffer, and the remaining 44 samples do not fill it again.
    if (BufferedTrackBytes() > 8191) FlushTrack();
  }
  EXPECT_EQ(BufferedTrackBytes(), 44u * 32u);
  EXPECT_EQ(ReadFileBytes(path).size(), 24u + 256u * 32u);  // readable while open
  // Closing writes out the 44 samples still in the buffer.
  CloseTrack();
  EXPECT_EQ(ReadFileBytes(path).size(), 24u + 300u * 32u);

  CreateTrack(path);  // replaces the file
  CloseTrack();
  EXPECT_EQ(ReadFileBytes(path).size(), 24u);
  // A header without samples is a valid track, and reading it replaces the track that was loaded
  // before.
  ASSERT_TRUE(ReadTrack(path));
  EXPECT_EQ(RecordedSampleCount(), 0u);
  EXPECT_EQ(RecordedSampleAt(0), nullptr);
}

TEST_F(RecordingFiles, ATrackThatCannotBeCreatedWarnsOnceAndWritesNothing) {
  const std::wstring path = folder_ + L"\\no such folder\\run.track";
  CreateTrack(path);
  for (int32_t tick = 0; tick < 3; ++tick) {
    // Without a file the calls still have to work, and the samples must not pile up in the buffer.
    AppendSample(Sample(tick, 0));
    FlushTrack();
  }
  EXPECT_EQ(BufferedTrackBytes(), 0u);
  CloseTrack();
  EXPECT_FALSE(FileExists(path));
  EXPECT_FALSE(FileExists(folder_ + L"\\no such folder"));
  const std::string line = "[WARN] Session: cannot create " + WideToUtf8(path) + "; no camera track\r\n";
  EXPECT_EQ(LogCount(line), 1u);
  // Searches the whole log, so a failed write logged by an earlier test would count here too.
  EXPECT_EQ(LogCount("cannot write"), 0u);
}

TEST_F(RecordingFiles, TheSummaryTakesTheCurrentMarkerAtTheStartAndTheLastSamplesAtTheEnd) {
  const std::wstring track = folder_ + L"\\summary.track";
  const std::wstring summary = folder_ + L"\\summary.session.txt";
  TheFrameTrace().ExchangeMarker(9);
  CreateTrack(track);
  // No sample has been appended since CreateTrack, so the marker comes from the frame trace, set
  // to 9 above.
  WriteSummary(summary, 0, false);
  auto values = session_test::ParseSummary(ReadFileBytes(summary));
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->at("markers"), "9");
  EXPECT_EQ(values->at("ticks"), "0");
  EXPECT_EQ(values->at("stopped"), "0");
  EXPECT_EQ(values->at("rate"), "0");
  EXPECT_EQ(values->at("seconds"), "0.00");
  EXPECT_EQ(values->at("rilmont"), "0");
  EXPECT_EQ(values->at("fpsunlock"), "0");
  EXPECT_EQ(values->at("created").size(), 19u);

  for (int32_t tick = 0; tick < 600; ++tick) {
    AppendSample(Sample(tick, tick < 500 ? 3 : 4));
    FlushTrack();
  }
  CloseTrack();
  // Set after the last sample, so the next summary must still say 4, the marker of ticks 500 to
  // 599, and not 12.
  TheFrameTrace().ExchangeMarker(12);
  // The frame-rate unlocker's module name, loaded: the summary says so, the other stays 0.
  const std::wstring mossgate = folder_ + L"\\Mossgate.asi";
  ASSERT_TRUE(CopyFileW(testing::FromBuildPath(TAMRISK_DUMMY_MOD).c_str(), mossgate.c_str(), FALSE));
  // The library is not freed and stays loaded, so the check that fpsunlock is 0 has to come before
  // this.
  ASSERT_NE(LoadLibraryW(mossgate.c_str()), nullptr);
  WriteSummary(summary, 600, true);
  values = session_test::ParseSummary(ReadFileBytes(summary));
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->at("markers"), "4");
  EXPECT_EQ(values->at("ticks"), "600");
  EXPECT_EQ(values->at("stopped"), "1");
  EXPECT_EQ(values->at("fpsunlock"), "1");
  EXPECT_EQ(values->at("rilmont"), "0");

  // A recording stopped before its first sample names the current marker.
  CreateTrack(track);
  CloseTrack();
  // CreateTrack also has to forget the last sample of the run before, or this summary would say 4
  // again.
  WriteSummary(summary, 0, true);
  values = session_test::ParseSummary(ReadFileBytes(summary));
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(values->at("markers"), "12");

  // A summary that cannot be created fails silently.
  WriteSummary(folder_ + L"\\no such folder\\x.session.txt", 600, true);
  EXPECT_FALSE(FileExists(folder_ + L"\\no such folder\\x.session.txt"));
}

}  // namespace
}  // namespace tamrisk
