/*
 * Pins down the helpers around frame capture with tables of worked results: the per-tick seed, the
 * BMP row stride and header, the schedule that says which ticks get an image or a hash, the tick a
 * frame counts for, and the CSV, log and path texts. Two of the schedule tests run rising ticks
 * through DueTicks and hand the due ones to ExpectDue. The schedule remembers what it was asked
 * before, so the order of calls to it is part of what is tested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "session/bmp_file.h"
#include "session/capture_config.h"

namespace tamrisk {
namespace {

TEST(CaptureSeed, TheFirstTicks) {
  struct Case {
    int32_t tick;
    uint32_t seed;
  };
  // Tick 2 is the first to pass 2^32, so it fails if the sum is not kept to 32 bits.
  const Case cases[] = {
      {0, 12345u},
      {1, 2654448106u},  // 12345 + 2654435761
      {2, 1013916571u},  // 12345 + 2 × 2654435761 − 2^32
  };
  for (const Case& c : cases) EXPECT_EQ(CaptureSeed(c.tick), c.seed) << c.tick;
}

TEST(CaptureStride, RowsArePaddedToFourBytes) {
  struct Case {
    int32_t width;
    uint32_t stride;
  };
  // Three bytes per pixel, rounded up to a multiple of 4: width 1366 gives 4098 and so 4100, while
  // width 4 gives 12 and needs no padding.
  const Case cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {1280, 3840}, {1366, 4100}, {16384, 49152}};
  for (const Case& c : cases) EXPECT_EQ(CaptureStride(c.width), c.stride) << c.width;
}

// Assembles a little-endian field byte by byte, so the result does not depend on the machine's
// byte order; bytes 0x42, 0x4D give 0x4D42. The size must be at most 4 to fit the result.
uint32_t Field(const std::array<uint8_t, kBmpHeaderSize>& header, size_t at, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(header[at + i]) << (8 * i);
  return value;
}

TEST(BmpHeader, FieldsForA1366By768Frame) {
  const auto header = BmpHeader(1366, 768, 4100);
  struct Case {
    size_t offset, size;
    uint32_t value;
    const char* field;
  };
  // The fields follow one another without a gap from offset 0 to 54, so a value written at the
  // wrong place shows up in a neighbour too.
  const Case cases[] = {
      {0, 2, 0x4D42, "type"},
      {2, 4, 54 + 4100 * 768, "file size"},
      {6, 4, 0, "reserved"},
      {10, 4, 54, "pixel data offset"},
      {14, 4, 40, "header size"},
      {18, 4, 1366, "width"},
      {22, 4, 768, "height"},
      {26, 2, 1, "planes"},
      {28, 2, 24, "bits per pixel"},
      {30, 4, 0, "compression"},
      {34, 4, 4100 * 768, "image size"},
      {38, 4, 0, "resolution x"},
      {42, 4, 0, "resolution y"},
      {46, 4, 0, "colours used"},
      {50, 4, 0, "important colours"},
  };
  for (const Case& c : cases) EXPECT_EQ(Field(header, c.offset, c.size), c.value) << c.field;
  EXPECT_EQ(header[0], 'B');
  EXPECT_EQ(header[1], 'M');
}

struct Due {
  int32_t tick;
  bool image, hash;
};

// Asks one schedule about each tick from 0 to lastTick inclusive and leaves out the ticks with
// nothing due.
std::vector<Due> DueTicks(const CaptureConfig& config, int32_t lastTick) {
  CaptureSchedule schedule(config);
  std::vector<Due> due;
  for (int32_t tick = 0; tick <= lastTick; ++tick) {
    const CaptureDue d = schedule.Consider(tick);
    if (d.Any()) due.push_back({tick, d.image, d.hash});
  }
  return due;
}

void ExpectDue(const std::vector<Due>& actual, const std::vector<Due>& expected) {
  // Stops this helper before the loop could index past the shorter list; the calling test itself
  // goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].tick, expected[i].tick) << i;
    EXPECT_EQ(actual[i].image, expected[i].image) << actual[i].tick;
    EXPECT_EQ(actual[i].hash, expected[i].hash) << actual[i].tick;
  }
}

TEST(CaptureSchedule, OnlyListedTicksWithoutAHashInterval) {
  CaptureConfig config;
  // Listed out of order on purpose: the ticks must still come due as 100, then 200.
  config.imageTicks = {200, 100};
  ExpectDue(DueTicks(config, 250), {{100, true, false}, {200, true, false}});
}

TEST(CaptureSchedule, HashIntervalWithAListedTickOffTheInterval) {
  CaptureConfig config;
  config.hashEvery = 50;
  // 75 is no multiple of 50 and gets an image without a hash; 100 is both listed and a multiple,
  // so it gets both.
  config.imageTicks = {75, 100};
  ExpectDue(DueTicks(config, 160),
            {{0, false, true}, {50, false, true}, {75, true, false}, {100, true, true}, {150, false, true}});
}

TEST(CaptureSchedule, ATickIsConsideredOnceAndNegativeTicksNever) {
  CaptureConfig config;
  config.hashEvery = 1;
  // Even a listed -1 must not come due.
  config.imageTicks = {-1, 3};
  CaptureSchedule schedule(config);
  struct Step {
    int32_t tick;
    bool due;
  };
  // A frame presented twice for one tick, ticks without a session, a tick that comes back later.
  const Step steps[] = {{-1, false}, {3, true}, {3, false}, {-1, false}, {4, true}, {4, false}, {3, true}};
  // Tick 3 is refused when repeated at once but due again after 4, so having been due earlier does
  // not bar a tick for good.
  for (const Step& s : steps) EXPECT_EQ(schedule.Consider(s.tick).Any(), s.due) << s.tick;
}

TEST(CaptureTick, SessionTickLessTheOffset) {
  struct Case {
    int32_t sessionTick, offset, captureTick;
  };
  // The difference does not go below -1, the value for no tick: session tick 0 with offset 1 gives
  // -1, and so does -1 with offset 1.
  const Case cases[] = {{-1, 0, -1}, {-1, 1, -1}, {0, 0, 0}, {0, 1, -1}, {10, 1, 9}, {10, 0, 10}};
  for (const Case& c : cases) EXPECT_EQ(CaptureTickOf(c.sessionTick, c.offset), c.captureTick);
  // Only the unset value falls back to the second argument; -1 is an answer in its own right and
  // is kept.
  EXPECT_EQ(ResolveCaptureTick(kCaptureTickUnset, 12), 12);
  EXPECT_EQ(ResolveCaptureTick(-1, 12), -1);  // the render thread's frame had no tick
  EXPECT_EQ(ResolveCaptureTick(11, 12), 11);
}

TEST(CaptureRow, FormatsTheCsvRow) {
  struct Case {
    int32_t tick, width, height;
    uint64_t hash;
    bool image;
    const char* text;
  };
  // The hash is padded to 16 hex digits, and the last case has the largest tick and hash.
  const Case cases[] = {
      {0, 1280, 720, 0x2302fb5d0215f6a2ull, true, "0,1280,720,2302fb5d0215f6a2,1\n"},
      {50, 1366, 768, 0x1ull, false, "50,1366,768,0000000000000001,0\n"},
      {2147483647, 16384, 16384, ~0ull, true, "2147483647,16384,16384,ffffffffffffffff,1\n"},
  };
  for (const Case& c : cases) {
    const CaptureRow row = FormatCaptureRow(c.tick, c.width, c.height, c.hash, c.image);
    // Built from the stated length, so a wrong length fails even when the text is right.
    EXPECT_EQ(std::string(row.text, row.length), c.text);
  }
}

TEST(CaptureText, InstallLineAndPaths) {
  CaptureConfig config;
  config.imageTicks = {100, 200};
  EXPECT_EQ(CaptureInstalledLine(config),
            L"Capture: 2 images, a hash every 0 session ticks (validation run, not for timing)");
  config.imageTicks = {};
  config.hashEvery = 50;
  config.deterministic = true;
  EXPECT_EQ(CaptureInstalledLine(config),
            L"Capture: 0 images, a hash every 50 session ticks, deterministic (rand seeded per tick, frame step one "
            L"tick) (validation run, not for timing)");
  EXPECT_EQ(CaptureCsvPath(L"C:\\g\\Tamrisk"), L"C:\\g\\Tamrisk.capture.csv");
  EXPECT_EQ(CaptureImagePath(L"C:\\g\\Tamrisk", 120), L"C:\\g\\Tamrisk.capture-120.bmp");
}

}  // namespace
}  // namespace tamrisk
