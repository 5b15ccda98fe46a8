/*
 * Feeds byte strings to RecordedTrack::Read through FakeSource and checks what Count, Header and
 * SampleAt answer afterwards. Track builds a 24-byte header followed by 32-byte samples for ticks
 * 0, 1, 2 and on, so a sample's index is also its tick. A source may claim a size its bytes do not
 * have, which lets huge and cut-off files be tried without storing them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "session/track_reader.h"
#include "tests/session/track_fakes.h"

namespace tamrisk {
namespace {

using session_test::FakeSource;
using session_test::HeaderBytes;
using session_test::SameSample;
using session_test::SampleBytes;
using session_test::SampleOf;

std::string Track(int32_t rate, int32_t passLimit, int samples, const std::string& tail = "") {
  std::string bytes = HeaderBytes(rate, passLimit);
  for (int tick = 0; tick < samples; ++tick) bytes += SampleBytes(tick);
  return bytes + tail;
}

// 2^31, the number of ticks from 0 to the int32_t maximum. Widening to 64 bits before adding 1
// keeps the sum from overflowing.
constexpr uint64_t kTickRangeSamples = uint64_t{std::numeric_limits<int32_t>::max()} + 1;

struct ReadCase {
  const char* name;
  std::string bytes;
  uint64_t claimedSize;  // 0: the size of `bytes`
  bool accepted;
  uint32_t samples;  // when accepted
  int32_t rate;      // when accepted
  int32_t passLimit;
};

// Bytes after the last whole sample are ignored: three samples and 7 bytes leave 103 after the
// header, and 103 / 32 is 3. The short read case holds 88 bytes but claims 152, so two samples
// arrive where the size promised four, and the file is refused.
const ReadCase kReadCases[] = {
    {"empty", "", 0, false, 0, 0, 0},
    {"23 bytes", HeaderBytes(60, 4).substr(0, 23), 0, false, 0, 0, 0},
    {"wrong magic", Track(60, 4, 2).replace(0, 8, "ATBTRK02"), 0, false, 0, 0, 0},
    {"header only", Track(30, 2, 0), 0, true, 0, 30, 2},
    {"7 trailing bytes", Track(60, 4, 3, "1234567"), 0, true, 3, 60, 4},
    {"31 trailing bytes", Track(60, 4, 1, std::string(31, 'x')), 0, true, 1, 60, 4},
    {"rate and pass limit 0", Track(0, 0, 1), 0, true, 1, 0, 0},
    {"rate and pass limit at the engine's maximum", Track(100000, 100000, 1), 0, true, 1, 100000, 100000},
    {"rate -1", Track(-1, 4, 1), 0, false, 0, 0, 0},
    {"rate 100001", Track(100001, 4, 1), 0, false, 0, 0, 0},
    {"pass limit -1", Track(60, -1, 1), 0, false, 0, 0, 0},
    {"pass limit 100001", Track(60, 100001, 1), 0, false, 0, 0, 0},
    {"more samples than session ticks", Track(60, 4, 1), 24 + 32 * kTickRangeSamples, false, 0, 0, 0},
    {"size 2^64 - 1", Track(60, 4, 1), UINT64_MAX, false, 0, 0, 0},
    {"short read", Track(60, 4, 2), 24 + 32 * 4, false, 0, 0, 0},
    {"short header read", HeaderBytes(60, 4).substr(0, 20), 24 + 32, false, 0, 0, 0},
};

TEST(TrackReader, ReadsOrRefusesEachFileAndKeepsTheTrackBeforeOnRefusal) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    RecordedTrack track;
    // An earlier track with other settings makes a refusal visible: its count, header and five
    // samples must survive.
    FakeSource before(Track(50, 3, 5));
    ASSERT_TRUE(track.Read(before));

    FakeSource source(c.bytes);
    if (c.claimedSize != 0) source.size = c.claimedSize;
    EXPECT_EQ(track.Read(source), c.accepted);

    const uint32_t samples = c.accepted ? c.samples : 5;
    EXPECT_EQ(track.Count(), samples);
    EXPECT_EQ(track.Header().rate, c.accepted ? c.rate : 50);
    EXPECT_EQ(track.Header().passLimit, c.accepted ? c.passLimit : 3);
    EXPECT_EQ(std::string(track.Header().magic, 8), "ATBTRK01");
    for (uint32_t tick = 0; tick < samples; ++tick) {
      const CameraSample* sample = track.SampleAt(static_cast<int32_t>(tick));
      ASSERT_NE(sample, nullptr);
      EXPECT_TRUE(SameSample(*sample, SampleOf(static_cast<int32_t>(tick)))) << "tick " << tick;
    }
    EXPECT_EQ(track.SampleAt(static_cast<int32_t>(samples)), nullptr);
  }
}

TEST(TrackReader, RefusesATrackBeyondTheTickRangeBeforeReadingAnySample) {
  RecordedTrack track;
  FakeSource source(Track(60, 4, 1));
  // The extra 31 bytes do not make another sample, so the count is still 2^31.
  source.size = 24 + 32 * kTickRangeSamples + 31;
  EXPECT_FALSE(track.Read(source));
  // 24 is the header alone, so the size was judged before any samples were asked for.
  EXPECT_EQ(source.largestRead, 24u);
}

TEST(TrackReader, RefusesAFileWhoseSizeCannotBeTold) {
  RecordedTrack track;
  FakeSource source(Track(60, 4, 2));
  // FakeSource still fills in the size, so the reader has to heed the returned false.
  source.sizeWorks = false;
  EXPECT_FALSE(track.Read(source));
  EXPECT_EQ(track.Count(), 0u);
  EXPECT_EQ(track.Header().rate, 0);
}

TEST(TrackReader, SampleAtAnswersOnlyTicksInsideTheTrack) {
  RecordedTrack track;
  EXPECT_EQ(track.SampleAt(0), nullptr);
  FakeSource source(Track(60, 4, 3));
  ASSERT_TRUE(track.Read(source));
  // Three samples cover ticks 0 to 2; the ends of the int32_t range catch index arithmetic that
  // wraps.
  const struct {
    int32_t tick;
    bool found;
  } rows[] = {{std::numeric_limits<int32_t>::min(), false}, {-1, false}, {0, true}, {2, true}, {3, false},
              {std::numeric_limits<int32_t>::max(), false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.tick);
    const CameraSample* sample = track.SampleAt(row.tick);
    ASSERT_EQ(sample != nullptr, row.found);
    if (sample != nullptr) {
      EXPECT_TRUE(SameSample(*sample, SampleOf(row.tick)));
    }
  }
}

}  // namespace
}  // namespace tamrisk
