// Watched fields: path syntax, the size rule, the paths file's lines, and
// reading a field through its hops from fixture memory.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "probes/field_path.h"
#include "probes/field_paths_file.h"
#include "tests/probes/field_memory_fixture.h"

namespace tamrisk {
namespace {

using testing::FixtureMemory;

// Follows a watched field from text to value. A line of the paths file is split into class, path
// and size, the path parses into hop offsets plus a final field offset, and ReadFieldValue loads a
// pointer at every hop before it reads the field. A bad line is dropped without disturbing the
// others, whereas a failed read yields kUnreadableFieldValue. ReadPathsFile also places the kept
// fields in a buffer per class, so their order and sizes decide the layout.
TEST(FieldPathParse, SegmentsHopsAndOffsets) {
  struct Case {
    const char* text;
    bool parses;
    int32_t hops;
    std::vector<int32_t> offsets;  // the hops, then the field offset
  };
  const Case cases[] = {
      {"+0x10", true, 0, {0x10}},
      {"+0010", true, 0, {0x10}},
      {"+0X1f", true, 0, {0x1F}},
      {"-0x08", true, 0, {-8}},
      {"+0x58>+0x20", true, 1, {0x58, 0x20}},
      {"+0x1>+0x2>+0x3>+0x4>-0x5", true, 4, {1, 2, 3, 4, -5}},
      {"+0x7FFFFFFF", true, 0, {0x7FFFFFFF}},
      {"-0x80000000", true, 0, {INT32_MIN}},
      {"+0x000000000010", true, 0, {0x10}},
      {"+0x1>+0x2>+0x3>+0x4>+0x5>+0x6", false, 0, {}},  // six segments
      {"+8", false, 0, {}},                             // shorter than 4 characters
      {"+0x", false, 0, {}},
      {"+0x8>+8", false, 0, {}},
      {"+0x80000000", false, 0, {}},
      {"-0x80000001", false, 0, {}},
      {"+0x[8]", false, 0, {}},
      {"[+0x10]", false, 0, {}},
      {"0x10", false, 0, {}},
      {"*0x10", false, 0, {}},
      {"+0x1g", false, 0, {}},
      {"+0x10>", false, 0, {}},
      {">+0x10", false, 0, {}},
      {"+0x10 ", false, 0, {}},
      {"", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FieldPath path;
    ASSERT_EQ(ParseFieldPath(c.text, path), c.parses);
    // After a refused parse the contents of path are not checked, and offsets.back() below would
    // be undefined on the empty list.
    if (!c.parses) continue;
    EXPECT_EQ(path.hops, c.hops);
    // For +0x58>+0x20 hops is 1: offsets[0] is 0x58, and the last number, 0x20, is compared with
    // fieldOffset instead.
    for (int32_t i = 0; i < c.hops; ++i) EXPECT_EQ(path.offsets[i], c.offsets[i]);
    EXPECT_EQ(path.fieldOffset, c.offsets.back());
    EXPECT_EQ(path.text, c.text);
  }
}

TEST(FieldPathParse, SizesOutsideOneToSixtyFourBecomeSixtyFour) {
  // Sizes out of range are not clamped to the nearest bound: 0 and -1 become 64, not 1.
  const std::pair<int64_t, int32_t> cases[] = {{0, 64},  {1, 1},   {8, 8},          {64, 64},
                                               {65, 64}, {-1, 64}, {INT64_MAX, 64}, {INT64_MIN, 64}};
  for (auto [given, kept] : cases) EXPECT_EQ(FieldSizeFrom(given), kept) << given;
}

TEST(PathsFile, LinesThatCannotBeReadAreSkipped) {
  struct Case {
    const char* line;
    bool read;
    const char* className;
    const char* path;
    int64_t size;
  };
  // Only tabs separate the parts, and text after the size's digits is ignored, including the
  // carriage return of a Windows line end. Splitting does not judge the range: -3 passes through
  // and an oversized number saturates at 2^62, both of which the size rule above turns into 64.
  const Case cases[] = {
      {"A\t+0x10\t4", true, "A", "+0x10", 4},
      {"A\t+0x10\t4\r", true, "A", "+0x10", 4},
      {"A\t+0x10\t -3", true, "A", "+0x10", -3},
      {"A\t+0x10\t12 bytes", true, "A", "+0x10", 12},
      {"A\t+0x10\t99999999999999999999999", true, "A", "+0x10", int64_t{1} << 62},
      {"A\t+0x10\t", false, "", "", 0},
      {"A\t+0x10\tfour", false, "", "", 0},
      {"A\t+0x10", false, "", "", 0},
      {"A +0x10 4", false, "", "", 0},
      {"\t+0x10\t4", false, "", "", 0},
      {"A\t\t4", false, "", "", 0},
      {"", false, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PathsFileLine parts;
    ASSERT_EQ(SplitPathsFileLine(c.line, parts), c.read);
    if (!c.read) continue;
    EXPECT_EQ(parts.className, c.className);
    EXPECT_EQ(parts.path, c.path);
    EXPECT_EQ(parts.size, c.size);
  }
}

TEST(PathsFile, PathsGoToTheirClassesWithBufferOffsets) {
  // The byte order mark is a literal of its own because a hex escape takes in all hex digits that
  // follow, so a B right after it would become part of the escape. The reader must skip these
  // bytes, or the first line's class would not match B.
  const std::string text =
      "\xEF\xBB\xBF"
      "B\t+0x8\t0\r\n"         // size 0 -> 64
      "A\t+0x10\t4\n"
      "A\t+8\t4\n"             // short segment: skipped
      "A\t+0x[8]\t4\n"         // bracket: skipped
      "C\t+0x10\t4\n"          // not listed
      "A\t+0x58>+0x20\t65\n"   // 65 -> 64
      "A\t-0x4\t1\n"
      "garbage\n"
      "A\t+0x0\t8";            // no line end at the end of the file
  // Results run parallel to this list, so A, listed twice, gets its fields in both paths[0] and
  // paths[2].
  const std::vector<std::string> classes = {"A", "B", "A"};
  const auto paths = ReadPathsFile(text, classes);
  ASSERT_EQ(paths.size(), 3u);
  struct Expected {
    const char* text;
    int32_t size, bufferOffset;
  };
  // Each buffer offset is the sum of the sizes before it: 0, 4, 4 + 64 = 68, 68 + 1 = 69. Skipped
  // lines take up no room.
  const std::vector<Expected> a = {{"+0x10", 4, 0}, {"+0x58>+0x20", 64, 4}, {"-0x4", 1, 68}, {"+0x0", 8, 69}};
  for (size_t k : {0u, 2u}) {
    ASSERT_EQ(paths[k].size(), a.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(paths[k][i].text, a[i].text);
      EXPECT_EQ(paths[k][i].size, a[i].size);
      EXPECT_EQ(paths[k][i].bufferOffset, a[i].bufferOffset);
    }
  }
  ASSERT_EQ(paths[1].size(), 1u);
  EXPECT_EQ(paths[1][0].size, 64);
}

TEST(PathsFile, AClassTakesAtMost128Paths) {
  std::string text;
  for (int i = 0; i < 130; ++i) text += "A\t+0x" + std::to_string(i + 1000) + "\t2\n";
  const auto paths = ReadPathsFile(text, {"A"});
  ASSERT_EQ(paths[0].size(), kMaxPathsPerClass);
  EXPECT_EQ(paths[0].back().text, "+0x1127");
  EXPECT_EQ(paths[0].back().bufferOffset, 2 * 127);
}

class FieldRead : public ::testing::Test {
 protected:
  static constexpr uint64_t kObject = 0x100000, kChild = 0x200000, kGrandchild = 0x300000;

  void SetUp() override {
    memory.Map(kObject, 0x100);
    memory.Map(kChild, 0x100);
    memory.Map(kGrandchild, 0x100);
    memory.Put<uint64_t>(kObject + 0x58, kChild);
    memory.Put<uint64_t>(kChild + 0x8, kGrandchild);
    memory.Put<uint64_t>(kObject + 0x60, 0xFFFF);  // below the lowest object address
    memory.Put<uint64_t>(kObject + 0x68, 0x900000);  // nothing mapped there
    // Every byte holds its own offset, so the expected bytes can be read off the path.
    for (int i = 0; i < 0x100; ++i) memory.Put<uint8_t>(kGrandchild + i, static_cast<uint8_t>(i));
    memory.Put<uint32_t>(kChild + 0x20, 0xA1B2C3D4);
  }

  uint64_t Value(const char* text, int32_t size) {
    FieldPath path;
    // ASSERT_TRUE would not compile here, as it returns void and this function returns a value.
    EXPECT_TRUE(ParseFieldPath(text, path)) << text;
    path.size = size;
    return ReadFieldValue(memory, kObject, path);
  }

  FixtureMemory memory;
};

TEST_F(FieldRead, ValuesThroughHops) {
  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>(0x10 + i);
  struct Case {
    const char* text;
    int32_t size;
    uint64_t value;
  };
  // Up to 8 bytes come back as a little-endian number, zero-extended; from 9 bytes on the result
  // is the hash. The 8-byte read at +0x20 equals the 4-byte one because the block is zero after
  // it. +0xC4 fails since 0xC4 + 64 = 0x104 passes the end of a 0x100 block.
  const Case cases[] = {
      {"+0x58>+0x20", 4, 0xA1B2C3D4},
      {"+0x58>+0x20", 1, 0xD4},
      {"+0x58>+0x20", 8, 0xA1B2C3D4},
      {"+0x58>+0x8>+0x10", 8, 0x1716151413121110},
      {"+0x58>+0x8>+0x10", 9, Fnv1a64(bytes, 9)},
      {"+0x58>+0x8>+0x10", 64, Fnv1a64(bytes, 64)},
      {"+0x58>+0x8>+0xC4", 64, kUnreadableFieldValue},  // runs off the block
      {"+0x60>+0x0", 4, kUnreadableFieldValue},         // a hop below 0x10000
      {"+0x68>+0x0", 4, kUnreadableFieldValue},         // a hop to unmapped memory
      {"+0x2000>+0x0", 4, kUnreadableFieldValue},       // the hop itself unreadable
      {"-0x8", 4, kUnreadableFieldValue},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.text, c.size), c.value) << c.text << " size " << c.size;
}

TEST(FieldHash, Fnv1aReferenceValues) {
  const uint8_t a[] = {'a'};
  const uint8_t foobar[] = {'f', 'o', 'o', 'b', 'a', 'r'};
  // Hashing no bytes gives the starting value, and the null pointer must not be read.
  EXPECT_EQ(Fnv1a64(nullptr, 0), 0xCBF29CE484222325ull);
  EXPECT_EQ(Fnv1a64(a, 1), 0xAF63DC4C8601EC8Cull);
  EXPECT_EQ(Fnv1a64(foobar, 6), 0x85944171F73967E8ull);
}

}  // namespace
}  // namespace tamrisk
