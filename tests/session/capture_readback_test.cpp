/*
 * Runs the frame read-back against a fake GL and the capture writer against fake files.
 * ReadBackFrame gets its GL functions through a table whose entries act on one global state, so a
 * test sets that state, reads a frame, then checks the recorded read and that the state is back as
 * it was. Sizes out of range and failed allocations must be caught before GL is touched. The
 * buffer tests cover growth and failure, and the last test the order and content of what is
 * written.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "session/capture_output.h"
#include "session/capture_readback.h"
#include "session/frame_hash.h"

namespace tamrisk {
namespace {

using namespace capture_gl;

constexpr uint32_t kFront = 0x0404;
constexpr uint32_t kColorAttachment0 = 0x8CE0;
constexpr uint32_t kColorAttachment1 = 0x8CE1;

// A GL context as far as the read-back sees it: each framebuffer keeps its own
// read buffer, framebuffer 0 accepts only front and back, others only their
// attachments; an invalid call changes nothing and counts an error.
struct FakeGl {
  int32_t viewport[4] = {0, 0, 6, 3};
  uint32_t readFramebuffer = 0;
  // The keys double as the list of framebuffers that exist: binding any other number is an error.
  std::map<uint32_t, uint32_t> readBuffers = {{0, kBack}, {7, kColorAttachment0}};
  uint32_t packBuffer = 0;
  int32_t alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
  int errors = 0;
  int calls = 0;  // every call but the viewport query

  // The state in force at the moment of a read. It has to be copied then, because the code under
  // test puts the old state back before a test can look.
  struct Read {
    int32_t x, y, width, height;
    uint32_t format, type, framebuffer, readBuffer, packBuffer;
    int32_t alignment, rowLength, skipRows, skipPixels;
  };
  std::vector<Read> reads;

  // Compares just the state a read-back has to restore. The counters and the list of reads are
  // left out because a successful read changes them.
  bool operator==(const FakeGl& o) const {
    return readFramebuffer == o.readFramebuffer && readBuffers == o.readBuffers && packBuffer == o.packBuffer &&
           alignment == o.alignment && rowLength == o.rowLength && skipRows == o.skipRows &&
           skipPixels == o.skipPixels;
  }
};

// Global because the table holds plain functions, which have no object to keep state in.
FakeGl g_gl;

void GetIntegerv(uint32_t name, int32_t* values) {
  switch (name) {
    // Returns before the counter at the end, so a test can demand zero calls although the size had
    // to be asked for.
    case kViewport: std::memcpy(values, g_gl.viewport, sizeof g_gl.viewport); return;
    case kReadFramebufferBinding: *values = static_cast<int32_t>(g_gl.readFramebuffer); break;
    // Answers for the framebuffer bound at this moment, so framebuffer 0's own read buffer can be
    // saved only once it is bound.
    case kReadBuffer: *values = static_cast<int32_t>(g_gl.readBuffers[g_gl.readFramebuffer]); break;
    case kPixelPackBufferBinding: *values = static_cast<int32_t>(g_gl.packBuffer); break;
    case kPackAlignment: *values = g_gl.alignment; break;
    case kPackRowLength: *values = g_gl.rowLength; break;
    case kPackSkipRows: *values = g_gl.skipRows; break;
    case kPackSkipPixels: *values = g_gl.skipPixels; break;
    default: ++g_gl.errors;
  }
  ++g_gl.calls;
}

// Fills each row's 3 × width bytes with its row and column numbers; the padding is left alone.
void ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t format, uint32_t type, void* pixels) {
  ++g_gl.calls;
  g_gl.reads.push_back({x, y, width, height, format, type, g_gl.readFramebuffer,
                        g_gl.readBuffers[g_gl.readFramebuffer], g_gl.packBuffer, g_gl.alignment, g_gl.rowLength,
                        g_gl.skipRows, g_gl.skipPixels});
  // Rounds a row up to a multiple of four: width 5 gives 15 + 3 = 18, masked to 16. The pack
  // settings are not applied here; tests check them in the recorded read instead.
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  auto* bytes = static_cast<uint8_t*>(pixels);
  // Values start at 1, so in a small frame no pixel byte looks like zero padding: with width 5,
  // row 0 holds 1 to 15 and row 1 holds 17 to 31.
  for (int32_t row = 0; row < height; ++row)
    for (int32_t i = 0; i < width * 3; ++i) bytes[row * stride + i] = static_cast<uint8_t>(row * 16 + i + 1);
}

void PixelStorei(uint32_t name, int32_t value) {
  ++g_gl.calls;
  // Alignment takes only the four powers of two; the other settings take anything from zero up.
  const bool valid = name == kPackAlignment ? (value == 1 || value == 2 || value == 4 || value == 8) : value >= 0;
  if (!valid) return void(++g_gl.errors);
  switch (name) {
    case kPackAlignment: g_gl.alignment = value; break;
    case kPackRowLength: g_gl.rowLength = value; break;
    case kPackSkipRows: g_gl.skipRows = value; break;
    case kPackSkipPixels: g_gl.skipPixels = value; break;
    default: ++g_gl.errors;
  }
}

void ReadBuffer(uint32_t mode) {
  ++g_gl.calls;
  const bool defaultFramebuffer = g_gl.readFramebuffer == 0;
  // This exposes a restore in the wrong order: giving framebuffer 0 its old buffer after 7 is
  // bound again would count an error and leave the state different.
  const bool valid = defaultFramebuffer ? (mode == kBack || mode == kFront) : (mode >= kColorAttachment0 && mode < kColorAttachment0 + 8);
  if (!valid) return void(++g_gl.errors);
  g_gl.readBuffers[g_gl.readFramebuffer] = mode;
}

void BindFramebuffer(uint32_t target, uint32_t framebuffer) {
  ++g_gl.calls;
  // Looks the number up with count, since indexing the map would add the framebuffer.
  if (target != kReadFramebuffer || !g_gl.readBuffers.count(framebuffer)) return void(++g_gl.errors);
  g_gl.readFramebuffer = framebuffer;
}

void BindBuffer(uint32_t target, uint32_t buffer) {
  ++g_gl.calls;
  if (target != kPixelPackBuffer) return void(++g_gl.errors);
  g_gl.packBuffer = buffer;
}

// Matched by position. The last two functions have the same signature, so swapping them would
// still compile.
constexpr CaptureGl kFakeGl{GetIntegerv, ReadPixels, PixelStorei, ReadBuffer, BindFramebuffer, BindBuffer};

class CaptureReadBack : public ::testing::Test {
 protected:
  // The state outlives each test, so it is reset here; tests that loop over cases reset it again
  // themselves.
  void SetUp() override { g_gl = FakeGl{}; }
};

TEST_F(CaptureReadBack, ReadsFramebufferZerosBackBufferPackedAndLeavesTheStateAsItWas) {
  struct Case {
    const char* name;
    uint32_t readFramebuffer, readBuffer0, readBuffer7, packBuffer;
    int32_t alignment, rowLength, skipRows, skipPixels;
  };
  // Each row but the last disturbs one part of the state, and the last disturbs all of it at once.
  // A bound pack buffer matters because GL then takes the pixel pointer as an offset into that
  // buffer.
  const Case cases[] = {
      {"defaults", 0, kBack, kColorAttachment0, 0, 4, 0, 0, 0},
      {"front buffer", 0, kFront, kColorAttachment0, 0, 4, 0, 0, 0},
      {"framebuffer bound", 7, kFront, kColorAttachment1, 0, 4, 0, 0, 0},
      {"pack buffer bound", 0, kBack, kColorAttachment0, 3, 4, 0, 0, 0},
      {"pack layout", 0, kBack, kColorAttachment0, 0, 1, 100, 2, 5},
      {"everything", 7, kFront, kColorAttachment1, 3, 8, 64, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_gl = FakeGl{};
    g_gl.readFramebuffer = c.readFramebuffer;
    g_gl.readBuffers = {{0, c.readBuffer0}, {7, c.readBuffer7}};
    g_gl.packBuffer = c.packBuffer;
    g_gl.alignment = c.alignment;
    g_gl.rowLength = c.rowLength;
    g_gl.skipRows = c.skipRows;
    g_gl.skipPixels = c.skipPixels;
    // Copied after the case is set up and before the read, as the state to come back to.
    const FakeGl before = g_gl;

    CaptureBuffer buffer;
    FrameImage frame;
    ASSERT_TRUE(ReadBackFrame(kFakeGl, buffer, frame));
    EXPECT_TRUE(g_gl == before);
    EXPECT_EQ(g_gl.errors, 0);
    // Stops the test on failure, because the next line indexes the first read.
    ASSERT_EQ(g_gl.reads.size(), 1u);
    const FakeGl::Read& read = g_gl.reads[0];
    EXPECT_EQ(read.framebuffer, 0u);
    EXPECT_EQ(read.readBuffer, kBack);
    EXPECT_EQ(read.packBuffer, 0u);
    EXPECT_EQ(read.alignment, 4);
    // One sum is enough for three zeros: the fake refuses negative values, so none can cancel
    // another.
    EXPECT_EQ(read.rowLength + read.skipRows + read.skipPixels, 0);
    EXPECT_EQ(read.format, kBgr);
    EXPECT_EQ(read.type, kUnsignedByte);
    EXPECT_EQ(read.x + read.y, 0);
    EXPECT_EQ(read.width, 6);
    EXPECT_EQ(read.height, 3);
  }
}

TEST_F(CaptureReadBack, TheFrameHasPaddedRowsWithZeroPadding) {
  g_gl.viewport[2] = 5;  // 15 bytes a row, one of padding
  g_gl.viewport[3] = 2;
  CaptureBuffer buffer;
  FrameImage frame;
  ASSERT_TRUE(ReadBackFrame(kFakeGl, buffer, frame));
  EXPECT_EQ(frame.width, 5);
  EXPECT_EQ(frame.height, 2);
  EXPECT_EQ(frame.stride, 16u);
  EXPECT_EQ(frame.size, 32u);
  // Bytes 15 and 31 are never filled in below and stay zero as the expected padding.
  std::vector<uint8_t> expected(32, 0);
  for (int row = 0; row < 2; ++row)
    for (int i = 0; i < 15; ++i) expected[row * 16 + i] = static_cast<uint8_t>(row * 16 + i + 1);
  // A second read over the same buffer: the padding is zeroed again, not left from before.
  std::memset(buffer.Data(), 0xEE, buffer.Capacity());
  ASSERT_TRUE(ReadBackFrame(kFakeGl, buffer, frame));
  // The fake leaves padding alone, so the zeros over the 0xEE fill can only come from
  // ReadBackFrame.
  EXPECT_EQ(std::vector<uint8_t>(frame.pixels, frame.pixels + frame.size), expected);
}

TEST_F(CaptureReadBack, AViewportOutOfRangeIsSkippedWithoutTouchingGl) {
  struct Case {
    int32_t width, height;
    bool read;
  };
  // Each bad size is paired with a good one, so either dimension alone must be enough to skip.
  // 16384 is still accepted and 16385 is not.
  const Case cases[] = {{0, 720, false},     {1280, 0, false},    {-5, 720, false},   {16385, 720, false},
                        {1280, 16385, false}, {1, 1, true},       {16384, 1, true},   {1, 16384, true}};
  for (const Case& c : cases) {
    g_gl = FakeGl{};
    g_gl.viewport[2] = c.width;
    g_gl.viewport[3] = c.height;
    CaptureBuffer buffer;
    FrameImage frame;
    EXPECT_EQ(ReadBackFrame(kFakeGl, buffer, frame), c.read) << c.width << "x" << c.height;
    EXPECT_EQ(g_gl.reads.size(), c.read ? 1u : 0u);
    if (!c.read) {
      EXPECT_EQ(g_gl.calls, 0);
    }
  }
}

uint8_t* FailingAllocation(size_t) { return nullptr; }

// The default 6 by 3 viewport is valid, so only the allocation can fail. Zero calls mean the
// memory is reserved before any state is saved or changed.
TEST_F(CaptureReadBack, AFailedAllocationSkipsTheCaptureWithoutTouchingGl) {
  CaptureBuffer buffer(FailingAllocation);
  FrameImage frame;
  EXPECT_FALSE(ReadBackFrame(kFakeGl, buffer, frame));
  EXPECT_EQ(g_gl.calls, 0);
}

TEST(CaptureBuffer, GrowsByHalfOrToTheNeedAndNeverShrinks) {
  struct Case {
    size_t capacity, need, grown;
  };
  // A need that fits keeps the capacity. Otherwise the larger of the need and one and a half times
  // the capacity is taken: 101 over 100 gives 150, but 400 over 100 gives 400. In the last row the
  // frame is smaller than the buffer, so nothing changes.
  const Case cases[] = {{0, 100, 100}, {100, 100, 100}, {100, 50, 100}, {100, 101, 150}, {100, 400, 400},
                        {4100 * 768, 3840 * 720, 4100 * 768}};
  for (const Case& c : cases) EXPECT_EQ(GrownCapacity(c.capacity, c.need), c.grown) << c.capacity << " " << c.need;

  CaptureBuffer buffer;
  ASSERT_TRUE(buffer.Reserve(100));
  ASSERT_TRUE(buffer.Reserve(120));
  EXPECT_EQ(buffer.Capacity(), 150u);
  const uint8_t* kept = buffer.Data();
  ASSERT_TRUE(buffer.Reserve(10));
  EXPECT_EQ(buffer.Capacity(), 150u);
  // The same pointer shows that a request that fits does not allocate again.
  EXPECT_EQ(buffer.Data(), kept);
}

// Counts calls to the allocator below, which is a plain function with nowhere else to keep it; the
// test sets it to zero first.
int g_allocations = 0;
uint8_t* SecondAllocationFails(size_t bytes) { return ++g_allocations == 2 ? nullptr : new uint8_t[bytes]; }

TEST(CaptureBuffer, AFailedGrowthKeepsTheOldBuffer) {
  g_allocations = 0;
  CaptureBuffer buffer(SecondAllocationFails);
  ASSERT_TRUE(buffer.Reserve(64));
  const uint8_t* old = buffer.Data();
  // Reserving 64 used the first allocation, so this is the second and gets null. The third, below,
  // succeeds with 1000, since half as much again as 64 is only 96.
  EXPECT_FALSE(buffer.Reserve(1000));
  EXPECT_EQ(buffer.Data(), old);
  EXPECT_EQ(buffer.Capacity(), 64u);
  EXPECT_TRUE(buffer.Reserve(1000));  // a later capture tries again
  EXPECT_EQ(buffer.Capacity(), 1000u);
}

// Files that note what was written, in order; an image write can be made to fail.
class FakeFiles : public CaptureFiles {
 public:
  bool imageWrites = true;
  std::vector<std::string> events;
  std::string image;

  bool WriteImage(int32_t tick, const uint8_t* header, size_t headerSize, const uint8_t* pixels,
                  size_t pixelSize) override {
    // Noted before the failure check, so a failed attempt still shows its place in the order.
    events.push_back("image " + std::to_string(tick));
    if (!imageWrites) return false;
    image.assign(reinterpret_cast<const char*>(header), headerSize);
    image.append(reinterpret_cast<const char*>(pixels), pixelSize);
    return true;
  }
  // Takes exactly the given length and needs no terminator.
  void AppendRow(const char* text, size_t length) override { events.emplace_back(text, length); }
};

TEST(WriteCapture, TheImageComesFirstAndItsColumnSaysWhetherItWasWritten) {
  // Two rows of 16 bytes: 15 for five pixels and one of padding, which here is not zero.
  std::vector<uint8_t> pixels(16 * 2);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  const FrameImage frame{5, 2, 16, pixels.data(), pixels.size()};
  // Sixteen hex digits and the terminator.
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(FrameHash(pixels.data(), 32)));
  struct Case {
    bool image, writes;
    std::vector<std::string> events;
  };
  // The last column is 1 only when an image was asked for and written. In the third row writing
  // would have worked, but none was asked for, so there is no image event and the column is 0.
  const Case cases[] = {
      {true, true, {"image 9", std::string("9,5,2,") + hash + ",1\n"}},
      {true, false, {"image 9", std::string("9,5,2,") + hash + ",0\n"}},
      {false, true, {std::string("9,5,2,") + hash + ",0\n"}},
  };
  for (const Case& c : cases) {
    FakeFiles files;
    files.imageWrites = c.writes;
    // The hash covers all 32 bytes, padding included, and is returned whether or not the image is
    // written.
    EXPECT_EQ(WriteCapture(files, 9, frame, c.image), FrameHash(pixels.data(), 32));
    EXPECT_EQ(files.events, c.events);
    if (c.image && c.writes) {
      // The header takes the first 54 bytes, and the pixels follow unchanged with their padding.
      ASSERT_EQ(files.image.size(), 54u + 32u);
      EXPECT_EQ(files.image.compare(0, 2, "BM"), 0);
      EXPECT_EQ(files.image.substr(54), std::string(pixels.begin(), pixels.end()));
    }
  }
}

}  // namespace
}  // namespace tamrisk
