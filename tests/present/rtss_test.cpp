// The RTSS view parser against headers and entries that a valid server, a
// stale one or a hostile process may publish. Each view is a heap block of
// exactly its size, so a read outside it stops the sanitized build.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "present/rtss.h"

namespace tamrisk {
namespace {

constexpr uint32_t kOurPid = 4242;
constexpr uint32_t kOtherPid = 777;

struct View {
  std::vector<uint8_t> bytes;
  // Writes the low byte first. at() throws if a case writes outside the view, so a wrong offset in
  // a test cannot pass unseen.
  void Put(uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
  }
  // The last field, at 332, ends at byte 336, which is why an entry size of 335 has to be refused
  // below.
  void Entry(uint64_t at, uint32_t pid, uint32_t flags, uint32_t time0, uint32_t time1, uint32_t frames,
             uint32_t osdFrame) {
    Put(at, pid);
    Put(at + 264, flags);
    Put(at + 268, time0);
    Put(at + 272, time1);
    Put(at + 276, frames);
    Put(at + 332, osdFrame);
  }
};

// Two entries of 336 bytes from offset 64: another process's (OpenGL), then
// ours (D3D11, 60 frames in one second, OSD frame 5 of the server's 9).
View ValidView() {
  // The header needs 36 bytes, since the server's OSD frame at 32 is the last field used here. Our
  // entry comes second, so finding it takes a step by the entry size (at 8) from the array offset
  // (at 12).
  View v{std::vector<uint8_t>(64 + 2 * 336)};
  v.Put(0, 0x52545353);
  v.Put(8, 336);
  v.Put(12, 64);
  v.Put(16, 2);
  v.Put(32, 9);
  v.Entry(64, kOtherPid, 1, 0, 500, 10, 3);
  v.Entry(64 + 336, kOurPid, 7, 1000, 2000, 60, 5);
  return v;
}

// Each case edits a fresh valid view and names the outcome. When the view is refused or holds no
// entry of ours, the entry's fields stay 0, but the server's OSD frame is still reported as long
// as the 36-byte header is there, even under a bad signature.
struct ParseCase {
  const char* name;
  std::function<void(View&)> change;
  bool found;
  uint16_t api;
  double fps;
  uint32_t serverOsd;
  uint32_t entryOsd;
};

TEST(RtssView, ParsesOnlyWhatLiesInsideTheView) {
  // The rate is frames x 1000 / (time 1 - time 0): 60 x 1000 / 1000 gives 60, and equal times give
  // 0 instead of a division by zero. The API is the low 16 bits of the flags, so 0x0001000B reads
  // as 11. A count of 1024 is accepted although the view holds two entries, while 1025 is refused.
  const ParseCase cases[] = {
      {"valid", [](View&) {}, true, 7, 60.0, 9, 5},
      {"no entry for us", [](View& v) { v.Put(64 + 336, kOtherPid + 1); }, false, 0, 0, 9, 0},
      {"API 0 (high flag bits ignored)", [](View& v) { v.Put(64 + 336 + 264, 0xABCD0000); }, true, 0, 60.0, 9, 5},
      {"API 11", [](View& v) { v.Put(64 + 336 + 264, 0x0001000B); }, true, 11, 60.0, 9, 5},
      {"time 1 not after time 0", [](View& v) { v.Put(64 + 336 + 272, 1000); }, true, 7, 0, 9, 5},
      {"fractional rate", [](View& v) { v.Put(64 + 336 + 272, 1000 + 3003); v.Put(64 + 336 + 276, 180); }, true, 7,
       180 * 1000.0 / 3003, 9, 5},
      {"bad signature", [](View& v) { v.Put(0, 0x52545354); }, false, 0, 0, 9, 0},
      {"entry size 335", [](View& v) { v.Put(8, 335); }, false, 0, 0, 9, 0},
      {"entry size 337 (larger entries are walked by their size)", [](View& v) {
         // The second entry now starts at 64 + 337 = 401, and its OSD frame of 6 tells it from the
         // old one.
         v.bytes.resize(64 + 2 * 337);
         v.Put(8, 337);
         v.Entry(64 + 337, kOurPid, 7, 1000, 2000, 60, 6);
       }, true, 7, 60.0, 9, 6},
      {"count 1025", [](View& v) { v.Put(16, 1025); }, false, 0, 0, 9, 0},
      {"count 0", [](View& v) { v.Put(16, 0); }, false, 0, 0, 9, 0},
      {"array past the view", [](View& v) { v.Put(12, 0xFFFFFF00); }, false, 0, 0, 9, 0},
      {"array offset just past the view", [](View& v) { v.Put(12, static_cast<uint32_t>(v.bytes.size())); }, false,
       0, 0, 9, 0},
      {"last entry one byte past the view", [](View& v) { v.bytes.resize(v.bytes.size() - 1); }, false, 0, 0, 9, 0},
      {"more entries than the view holds", [](View& v) { v.Put(16, 1024); }, true, 7, 60.0, 9, 5},
      // In 32 bits entry 2 would wrap to offset 64 + 672, where our id waits.
      {"entry size x count past 2^32", [](View& v) {
         // 0x80000150 x 2 is 0x1000002A0, whose low 32 bits are 672. The view has room for a whole
         // entry there, so wrapped arithmetic would give a false match instead of a bad read. The
         // old entry loses our id so that nothing else can match.
         v.bytes.resize(64 + 672 + 336);
         v.Put(8, 0x80000150);
         v.Put(16, 3);
         v.Put(64 + 336, kOtherPid);
         v.Entry(64 + 672, kOurPid, 7, 1000, 2000, 60, 5);
       }, false, 0, 0, 9, 0},
      {"16-byte view", [](View& v) { v.bytes.resize(16); }, false, 0, 0, 0, 0},
      {"35-byte view", [](View& v) { v.bytes.resize(35); }, false, 0, 0, 0, 0},
      {"header only", [](View& v) { v.bytes.resize(36); }, false, 0, 0, 9, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    View view = ValidView();
    c.change(view);
    // A block of exactly the view's size, so the sanitizer sees any read past it.
    const std::vector<uint8_t> exact(view.bytes.begin(), view.bytes.end());
    const RtssReading r = ParseRtssView(exact.data(), exact.size(), kOurPid);
    EXPECT_FALSE(r.mappingPresent) << "the caller's to set";
    EXPECT_EQ(r.processFound, c.found);
    EXPECT_EQ(r.api, c.api);
    EXPECT_DOUBLE_EQ(r.countedFps, c.fps);
    EXPECT_EQ(r.serverOsdFrame, c.serverOsd);
    EXPECT_EQ(r.entryOsdFrame, c.entryOsd);
  }
}

TEST(RtssView, NoViewReadsNothing) {
  const RtssReading r = ParseRtssView(nullptr, 4096, kOurPid);
  EXPECT_FALSE(r.processFound);
  EXPECT_EQ(r.serverOsdFrame, 0u);
}

TEST(RtssText, ApiNames) {
  const struct {
    uint16_t code;
    const char* name;
  } cases[] = {{0, "none"},  {1, "OpenGL"}, {2, "DirectDraw"}, {3, "D3D8"},      {4, "D3D9"},
               {5, "D3D9Ex"}, {6, "D3D10"}, {7, "D3D11"},      {8, "D3D12"},     {9, "D3D12 AFR"},
               {10, "Vulkan"}, {11, "?"},   {0xFFFF, "?"}};
  for (const auto& c : cases) EXPECT_STREQ(RtssApiName(c.code), c.name) << c.code;
}

TEST(RtssText, ReportLineForEachKind) {
  RtssReading notRunning;
  RtssReading notHooked;
  notHooked.mappingPresent = true;
  notHooked.serverOsdFrame = 9;
  RtssReading hooked{true, true, 7, 60.0, 9, 5};
  // 59.96 rounds to 60.0, and 4000000000 does not fit a signed 32-bit integer, so the counter must
  // print as unsigned.
  RtssReading odd{true, true, 11, 59.96, 4000000000u, 0};
  // A found process counts as hooked in this line even with API 0, whereas DecideRtssCheck answers
  // kLater for it.
  RtssReading idle{true, true, 0, 0, 0, 0};
  const struct {
    RtssReading reading;
    const char* line;
  } cases[] = {
      {notRunning, "  RTSS: not running"},
      {notHooked, "  RTSS: running, this process not hooked (yet)"},
      {hooked, "  RTSS: hooked, API D3D11, 60.0 FPS counted, OSD frame 5 of 9"},
      {odd, "  RTSS: hooked, API ?, 60.0 FPS counted, OSD frame 0 of 4000000000"},
      {idle, "  RTSS: hooked, API none, 0.0 FPS counted, OSD frame 0 of 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(RtssReportLine(c.reading), c.line);
}

TEST(RtssText, ParsedValidViewGivesTheHookedLine) {
  const View view = ValidView();
  RtssReading r = ParseRtssView(view.bytes.data(), view.bytes.size(), kOurPid);
  // The parser leaves this flag false; without setting it the line would say that RTSS is not
  // running.
  r.mappingPresent = true;
  EXPECT_EQ(RtssReportLine(r), "  RTSS: hooked, API D3D11, 60.0 FPS counted, OSD frame 5 of 9");
}

}  // namespace
}  // namespace tamrisk
