/*
 * Checks the small functions that turn a zone's name into flags, a frame column, a phase name and
 * a hash, and a duration into a histogram bucket. Classification works down the zone tree: the
 * flags given to a parent are an input for its children, so the same name can give different
 * results in different places. The remaining tests compare fixed inputs with fixed results,
 * including the first index past the end of each name table.
 */
#include <gtest/gtest.h>

#include <string>

#include "profiler/zone_names.h"
#include "profiler/zone_stats.h"

namespace tamrisk {
namespace {

// These four are expected results and also the parent flags of later cases, so a change to the
// flag layout must be made here and in the table together.
constexpr uint32_t kFrame = 0x206;        // EngineLoop at depth 0
constexpr uint32_t kGameLoop = 0x1303;    // its GameLoop child
constexpr uint32_t kRenderAll = 0x460A;   // its RenderAll child
constexpr uint32_t kRenderWorld = 0x18;   // RenderWorld inside the render pass

struct ClassifyCase {
  const char* name;
  uint32_t parentFlags;
  int32_t depth;
  uint32_t expected;
};

class ClassifyZoneTest : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(ClassifyZoneTest, GivesTheFlags) {
  const ClassifyCase& c = GetParam();
  EXPECT_EQ(ClassifyZone(c.name, c.parentFlags, c.depth), c.expected)
      << c.name << " under 0x" << std::hex << c.parentFlags << " at depth " << c.depth;
}

// Many names appear more than once because the place decides. ShadowCallback gives 0x708 under
// RenderWorld but 0 under GameLoop. Setup gives 0x28 directly under RenderWorld and only 0x8
// directly under RenderAll. Callbacks shows that a similar name is not enough: it gets the same
// 0x8 as any plain zone in the render pass.
INSTANTIATE_TEST_SUITE_P(
    Names, ClassifyZoneTest,
    ::testing::Values(
        ClassifyCase{"EngineLoop", 0, 0, kFrame},
        ClassifyCase{"EngineLoop", 0x2, 1, 0x2},  // not the frame zone when nested
        ClassifyCase{"GameLoop", kFrame, 1, kGameLoop},
        ClassifyCase{"VariableUpdate", kFrame, 1, 0x2403},
        ClassifyCase{"Message_VariableUpdate", kFrame, 1, 0x2403},
        ClassifyCase{"Message_PostVariableUpdate", kFrame, 1, 0x2403},
        ClassifyCase{"Message_VariableUpdate", kGameLoop, 2, 0},  // deeper: no column, no phase
        ClassifyCase{"OnDraw", kFrame, 1, 0x3502},
        ClassifyCase{"RenderAll", kFrame, 1, kRenderAll},
        ClassifyCase{"PostRender", kFrame, 1, 0x5802},
        ClassifyCase{"FinalizeRendering", kFrame, 1, 0x6800},
        ClassifyCase{"FlushRender", kFrame, 1, 0x7800},
        ClassifyCase{"SwapBuffers", kFrame, 1, 0x8802},
        ClassifyCase{"WaitAndFinishRendering", kFrame, 1, 0x9802},
        ClassifyCase{"LoadingScreen", kFrame, 1, 0xA000},
        ClassifyCase{"RenderAll", kGameLoop, 2, 0x2},  // a RenderAll not directly in the frame
        ClassifyCase{"RenderWorld", kRenderAll, 2, kRenderWorld},
        ClassifyCase{"Setup", kRenderWorld, 3, 0x28},
        ClassifyCase{"Setup", kRenderAll, 2, 0x8},
        ClassifyCase{"Setup", 0, 0, 0},
        ClassifyCase{"ShadowCallback", kRenderWorld, 3, 0x708},
        ClassifyCase{"ShadowCallback", kGameLoop, 2, 0},
        ClassifyCase{"ShadowCallback", 0, 0, 0},
        ClassifyCase{"Callbacks", kRenderWorld, 3, 0x8},
        ClassifyCase{"UpdatePhysics", kGameLoop, 2, 0x2},
        ClassifyCase{"NewtonUpdate", 0, 0, 0x2},
        ClassifyCase{"RenderWorld", 0, 0, 0x10}));

TEST(FrameColumns, NamesAndIndices) {
  const char* expected[] = {"GameLoop",   "VariableUpdate",    "OnDraw",      "RenderAll",   "PostRender",
                            "FinalizeRendering", "FlushRender", "SwapBuffers", "WaitAndFinishRendering", "Other"};
  // Name and index must be each other's inverse, since a frame record stores its column times by
  // this index.
  for (size_t i = 0; i < kFrameColumnCount; ++i) {
    EXPECT_STREQ(FrameColumnName(i), expected[i]);
    EXPECT_EQ(FrameColumnIndex(expected[i]), i);
  }
  EXPECT_STREQ(FrameColumnName(10), "?");
  // Index 9, Other, is also the answer for unknown names. The match is exact, so a different case
  // or the Message_ prefix falls through to it, although ClassifyZone treats both VariableUpdate
  // spellings alike.
  EXPECT_EQ(FrameColumnIndex("gameloop"), 9u);
  EXPECT_EQ(FrameColumnIndex("Message_VariableUpdate"), 9u);
}

TEST(PhaseNames, EveryCode) {
  const char* expected[] = {"outside", "engine", "tick", "variable", "draw", "render", "callback", "present"};
  for (uint8_t code = 0; code < 8; ++code) EXPECT_STREQ(PhaseName(code), expected[code]);
  EXPECT_STREQ(PhaseName(8), "?");
}

TEST(ZoneNameHash, IsFnv1aOverAtMost255Bytes) {
  EXPECT_EQ(HashZoneName(""), 0xCBF29CE484222325ull);
  EXPECT_EQ(HashZoneName("a"), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(HashZoneName("foobar"), 0x85944171F73967E8ull);

  std::string a(300, 'x'), b(300, 'x');
  // Index 280 lies past the 255 bytes that are hashed, so the hashes stay equal. Index 254 below
  // is the last byte that counts, so there they must differ.
  b[280] = 'y';
  EXPECT_EQ(HashZoneName(a.c_str()), HashZoneName(b.c_str())) << "bytes past 255 are not hashed";
  b[254] = 'y';
  EXPECT_NE(HashZoneName(a.c_str()), HashZoneName(b.c_str()));
}

struct BucketCase {
  uint64_t ticks;
  int bucket;
};

TEST(ZoneBucket, AtThreeGigahertz) {
  // Microseconds per tick with 32 fraction bits, cut down to 1431655. The cut makes 3000 ticks
  // come to 4294965000, just under the 4294967296 of a whole microsecond, so the first tick count
  // in bucket 1 is 3001.
  const uint64_t microsPerTick32 = static_cast<uint64_t>(1e6 / 3e9 * 4294967296.0);
  // Bucket 0 is below 1 µs, bucket n covers 2^(n-1) up to 2^n µs, and 15 takes everything from
  // 16384 µs on. The extra 60 ticks make up for the truncated factor at the two large bounds. The
  // last value times the factor does not fit 64 bits and must still land in bucket 15.
  const BucketCase cases[] = {
      {0, 0},           {2999, 0},          // under 1 µs
      {3000, 0},        // 0.99999 µs in fixed point: still bucket 0
      {3001, 1},        {4500, 1},          // 1.5 µs
      {9000, 2},        // 3 µs
      {9001, 2},        {12001, 3},         // 4 µs
      {3000 * 8192 + 60, 14},               // 8192 µs
      {3000 * 16384 + 60, 15},              // 16384 µs
      {60000000, 15},   // 20 ms
      {1ull << 40, 15}, {~0ull, 15},
  };
  for (const BucketCase& c : cases) EXPECT_EQ(ZoneBucket(c.ticks, microsPerTick32), c.bucket) << c.ticks << " ticks";
}

}  // namespace
}  // namespace tamrisk
