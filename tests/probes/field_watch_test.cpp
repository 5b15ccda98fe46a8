// The field watch's installation and compare mode: the refusals, tables that
// cannot be allocated, registration by phase, and the counts per comparison point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "probes/field_watch_state.h"
#include "tests/probes/field_memory_fixture.h"

namespace tamrisk {
namespace {

using testing::FixtureMemory;

constexpr uint64_t kVtableA = 0x140900000, kVtableB = 0x140900100, kVtableDerived = 0x140900200;

VtableCatalogue Catalogue() {
  return {{kVtableA, 10, 0, "A", {}},
          {kVtableB, 10, 0, "B", {}},
          {kVtableB + 0x80, 10, 8, "OnlySecondary", {"B"}},
          {kVtableDerived, 10, 0, "DerivedA", {"A"}}};
}

TEST(FieldWatchInstall, ReasonsInTheirOrder) {
  const std::string paths = "A\t+0x10\t4\n";
  struct Case {
    std::vector<std::string> classes;
    bool fileRead;
    const wchar_t* reason;
  };
  const Case cases[] = {
      {{}, true, L"[FieldWatch] Classes is empty"},
      {{}, false, L"[FieldWatch] Classes is empty"},
      {{"A", "Missing"}, true, L"[FieldWatch] no primary vtable for a listed class"},
      {{"OnlySecondary"}, true, L"[FieldWatch] no primary vtable for a listed class"},
      {{"Missing"}, false, L"[FieldWatch] no primary vtable for a listed class"},
      {{"A"}, false, L"[FieldWatch] cannot read C:\\game\\paths.txt"},
  };
  for (const Case& c : cases) {
    FieldWatchSetup setup;
    setup.classes = c.classes;
    FieldWatchState watch;
    std::wstring reason;
    EXPECT_FALSE(watch.Install(setup, Catalogue(), c.fileRead ? &paths : nullptr, L"C:\\game\\paths.txt",
                               HeapTableAllocator(), reason));
    EXPECT_EQ(reason, c.reason);
    EXPECT_EQ(watch.ClassCount(), 0u);
  }
}

// Blocks up to a limit: the tables of a large class are refused.
void* SmallBlocksOnly(size_t bytes) { return bytes <= (size_t{64} << 20) ? std::calloc(1, bytes) : nullptr; }
void FreeBlock(void* block, size_t) { std::free(block); }

TEST(FieldWatchInstall, TablesThatCannotBeAllocatedNameTheirClass) {
  std::string paths;
  for (int i = 0; i < 128; ++i) paths += "B\t+0x" + std::to_string(i * 64 + 1000) + "\t64\n";
  struct Case {
    bool lag;
    const wchar_t* reason;
  };
  // Compare mode: 1048576 x 128 previous values (1 GiB); lag: two stages of 8 GiB.
  const Case cases[] = {{false, L"[FieldWatch] cannot allocate the tables of B (1048576 objects, 128 paths)"},
                        {true, L"[FieldWatch] cannot allocate the tables of B (1048576 objects, 128 paths)"}};
  for (const Case& c : cases) {
    FieldWatchSetup setup;
    setup.classes = {"A", "B"};
    setup.objectsPerClass = 1048576;
    setup.lag = c.lag;
    FieldWatchState watch;
    std::wstring reason;
    EXPECT_FALSE(watch.Install(setup, Catalogue(), &paths, L"p", {SmallBlocksOnly, FreeBlock}, reason));
    EXPECT_EQ(reason, c.reason);
  }
}

class CompareMode : public ::testing::Test {
 protected:
  static constexpr uint64_t kObject = 0x100000, kDerived = 0x200000, kChild = 0x300000, kOtherChild = 0x400000;

  void SetUp() override {
    for (uint64_t block : {kObject, kDerived, kChild, kOtherChild}) memory.Map(block, 0x100);
    memory.Put<uint64_t>(kObject, kVtableA);
    memory.Put<uint64_t>(kDerived, kVtableDerived);
    memory.Put<uint64_t>(kObject + 0x20, kChild);
    memory.Put<uint64_t>(kDerived + 0x20, kChild);
    const std::string paths = "A\t+0x10\t4\nA\t+0x20>+0x8\t4\nA\t+0x40\t32\n";
    FieldWatchSetup setup;
    setup.classes = {"A"};
    std::wstring reason;
    ASSERT_TRUE(watch.Install(setup, Catalogue(), &paths, L"p", HeapTableAllocator(), reason));
  }

  void ExpectCounts(size_t path, std::vector<uint64_t> compared, std::vector<uint64_t> changed) {
    const FieldPathTotals row = watch.Totals().classes[0].paths[path];
    for (int point = 0; point < kComparePoints; ++point) {
      EXPECT_EQ(row.compared[point], compared[point]) << "path " << path << " point " << point;
      EXPECT_EQ(row.changed[point], changed[point]) << "path " << path << " point " << point;
    }
  }

  FixtureMemory memory;
  FieldWatchState watch;
};

TEST_F(CompareMode, OnlyCallsWhileTheMainThreadRendersRegister) {
  const std::pair<uint32_t, bool> phaseWords[] = {{0, false}, {2, false},  {4, false}, {5, true},
                                                   {6, false}, {7, false}, {13, true}, {10, false}};
  uint64_t object = 0x10000;
  uint32_t expected = 0;
  for (auto [word, registers] : phaseWords) {
    watch.OnWatchedCall(0, object += 0x100, word);
    expected += registers;
    EXPECT_EQ(watch.Class(0).objects.Used(), expected) << word;
  }
  watch.OnWatchedCall(1, 0x20000, 5);  // no class at position 1
  EXPECT_EQ(watch.Class(0).objects.Used(), expected);
}

TEST_F(CompareMode, CountsPerPointOverFrames) {
  // Frame 1 (serial 1): both objects seen while rendering; the end of RenderAll takes the first values.
  watch.OnWatchedCall(0, kObject, 5);
  watch.OnWatchedCall(0, kDerived, 13);
  watch.RenderEnd(memory);
  EXPECT_EQ(watch.Serial(), 2u);
  EXPECT_EQ(watch.Totals().classes[0].live, 1u);  // the derived object never takes part
  EXPECT_EQ(watch.Totals().classes[0].objects, 2u);
  ExpectCounts(0, {0, 0, 0}, {0, 0, 0});

  // Frame 2: not seen again, still compared at all three points.
  memory.Put<uint32_t>(kObject + 0x10, 1);  // the tick changes it
  watch.TickEnd(memory);
  watch.RenderBegin(-1, memory);
  memory.Put<uint64_t>(kObject + 0x20, kOtherChild);  // rendering swaps the sub-object
  memory.Put<uint32_t>(kOtherChild + 0x8, 5);
  memory.Put<uint8_t>(kObject + 0x5F, 1);  // the last byte of the 32-byte field
  watch.RenderEnd(memory);
  ExpectCounts(0, {1, 1, 1}, {1, 0, 0});
  ExpectCounts(1, {1, 1, 1}, {0, 0, 1});
  ExpectCounts(2, {1, 1, 1}, {0, 0, 1});

  // Frame 3: seen in frame 1 only, it no longer takes part and loses its values.
  memory.Put<uint32_t>(kObject + 0x10, 2);
  watch.TickEnd(memory);
  EXPECT_EQ(watch.Totals().classes[0].live, 0u);
  watch.OnWatchedCall(0, kObject, 5);
  watch.RenderBegin(-1, memory);  // seen again: first values again, nothing compared
  watch.RenderEnd(memory);
  ExpectCounts(0, {1, 1, 2}, {1, 0, 0});
}

TEST_F(CompareMode, AFreedObjectStopsTakingPart) {
  watch.OnWatchedCall(0, kObject, 5);
  watch.RenderEnd(memory);
  memory.Unmap(kChild);
  watch.TickEnd(memory);  // the hop faults: the path's value is "unreadable"
  ExpectCounts(1, {1, 0, 0}, {1, 0, 0});
  memory.Unmap(kObject);
  watch.OnWatchedCall(0, kObject, 5);
  watch.RenderBegin(-1, memory);  // its vtable cannot be read: no counts
  watch.RenderEnd(memory);
  ExpectCounts(0, {1, 0, 0}, {0, 0, 0});
  EXPECT_EQ(watch.Totals().classes[0].live, 0u);
}

TEST_F(CompareMode, AFullTableIsReported) {
  const uint32_t capacity = watch.Class(0).objects.Capacity();  // 16384 by default
  std::vector<uint64_t> colliding;
  for (uint64_t object = 0x10000; colliding.size() < 65; object += 8)
    if (ObjectHashEntry(object, capacity) == ObjectHashEntry(0x10000, capacity)) colliding.push_back(object);
  for (uint64_t object : colliding) watch.OnWatchedCall(0, object, 5);
  const FieldWatchTotals totals = watch.Totals();
  EXPECT_TRUE(totals.classes[0].full);
  EXPECT_EQ(totals.classes[0].objects, 64u);
}

}  // namespace
}  // namespace tamrisk
