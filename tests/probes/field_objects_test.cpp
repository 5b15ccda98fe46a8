// The object table: capacity, registration from many threads, the take-part
// rule over frame serials and vtables, a full probe run.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "probes/field_objects.h"
#include "tests/probes/field_memory_fixture.h"

namespace tamrisk {
namespace {

using testing::FixtureMemory;

// Exercises a hash table that gives an object's address a lasting entry and stamps it with the
// frame serial of its latest registration. Register finds or claims the entry; TakesPart then
// combines that stamp with the vtable read from the object's memory, which FixtureMemory supplies.
// Allocate has to succeed first, or Register has no entry to give. Capacities round up to a power
// of two within fixed bounds, so 1025 becomes 2048 while 1048577 is held at 1048576.
TEST(ObjectCapacity, PowersOfTwoFrom1024To1048576) {
  const std::pair<int64_t, uint32_t> cases[] = {
      {-5, 1024},    {0, 1024},       {1024, 1024},     {1025, 2048},    {2048, 2048},
      {16384, 16384}, {16385, 32768}, {1048576, 1048576}, {1048577, 1048576}, {INT64_MAX, 1048576}};
  for (auto [request, capacity] : cases) EXPECT_EQ(ObjectCapacityFor(request), capacity) << request;
}

TEST(ObjectTable, AnObjectKeepsItsEntryAndTakesTheLatestSerial) {
  ObjectTable table;
  ASSERT_TRUE(table.Allocate(HeapTableAllocator(), 1024));
  const uint32_t entry = table.Register(0x123450, 7);
  ASSERT_NE(entry, ObjectTable::kNoEntry);
  // The second call finds the address instead of claiming another entry, so only the stamp moves,
  // from 7 to 9, and Used stays at 1.
  EXPECT_EQ(table.Register(0x123450, 9), entry);
  EXPECT_EQ(table.Object(entry), 0x123450u);
  EXPECT_EQ(table.Stamp(entry), 9u);
  EXPECT_EQ(table.Used(), 1u);
  EXPECT_EQ(table.Register(0, 9), ObjectTable::kNoEntry);
}

TEST(ObjectTable, ThreadsRegisteringTheSameObjectsShareTheirEntries) {
  ObjectTable table;
  ASSERT_TRUE(table.Allocate(HeapTableAllocator(), 1024));
  constexpr int kObjects = 300;
  // Each thread fills its own row, sized up front, so the table is the only thing the threads
  // contend for.
  std::vector<std::vector<uint32_t>> seen(4, std::vector<uint32_t>(kObjects));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kObjects; ++i) seen[t][i] = table.Register(0x10000 + 0x40 * uint64_t(i), 1);
    });
  for (std::thread& thread : threads) thread.join();
  // 1200 calls cover 300 addresses. Two threads claiming separate entries for one address would
  // push Used past 300, and two addresses sharing an entry would leave the set below smaller than
  // 300.
  EXPECT_EQ(table.Used(), uint32_t{kObjects});
  std::set<uint32_t> entries;
  for (int i = 0; i < kObjects; ++i) {
    for (int t = 1; t < 4; ++t) EXPECT_EQ(seen[t][i], seen[0][i]);
    entries.insert(seen[0][i]);
  }
  EXPECT_EQ(entries.size(), size_t{kObjects});
  EXPECT_EQ(table.Overflow(), 0u);
}

TEST(ObjectTable, SixtyFourProbesThenOverflow) {
  ObjectTable table;
  ASSERT_TRUE(table.Allocate(HeapTableAllocator(), 1024));
  // Objects whose probe runs start at the same entry.
  std::vector<uint64_t> colliding;
  const uint32_t start = ObjectHashEntry(0x10000, 1024);
  for (uint64_t object = 0x10000; colliding.size() < 66; object += 8)
    if (ObjectHashEntry(object, 1024) == start) colliding.push_back(object);
  for (int i = 0; i < 64; ++i) EXPECT_NE(table.Register(colliding[i], 1), ObjectTable::kNoEntry) << i;
  // The limit is on the length of a probe run, not on free space: 960 of the 1024 entries are
  // still free, yet the 65th and 66th colliding objects are turned away and counted in Overflow.
  EXPECT_EQ(table.Register(colliding[64], 1), ObjectTable::kNoEntry);
  EXPECT_EQ(table.Register(colliding[65], 1), ObjectTable::kNoEntry);
  EXPECT_EQ(table.Overflow(), 2u);
  EXPECT_EQ(table.Used(), 64u);
  EXPECT_NE(table.Register(colliding[3], 2), ObjectTable::kNoEntry);  // one already in stays found
}

TEST(ObjectTable, TakesPartWhenSeenInThisOrThePreviousFrameWithItsOwnVtable) {
  constexpr uint64_t kVtable = 0x140800000, kDerived = 0x140800100;
  constexpr uint64_t kObject = 0x100000, kOther = 0x200000, kFreed = 0x300000;
  FixtureMemory memory;
  memory.Map(kObject, 0x40);
  memory.Map(kOther, 0x40);
  memory.Put<uint64_t>(kObject, kVtable);
  memory.Put<uint64_t>(kOther, kDerived);
  ObjectTable table;
  ASSERT_TRUE(table.Allocate(HeapTableAllocator(), 1024));
  const uint32_t object = table.Register(kObject, 10);
  const uint32_t derived = table.Register(kOther, 10);
  const uint32_t freed = table.Register(kFreed, 10);  // never mapped: its vtable read faults

  struct Case {
    uint32_t serial;
    bool takesPart;
  };
  // The object is stamped 10, so frames 10 and 11 accept it and 12 is too late. Frame 9, earlier
  // than the stamp, is refused too.
  const Case cases[] = {{9, false}, {10, true}, {11, true}, {12, false}, {1000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.serial);
    EXPECT_EQ(table.TakesPart(object, c.serial, kVtable, memory), c.takesPart);
    EXPECT_FALSE(table.TakesPart(derived, c.serial, kVtable, memory));
    EXPECT_FALSE(table.TakesPart(freed, c.serial, kVtable, memory));
  }
  // Three entries are taken, so this stops at index 3 at the latest.
  uint32_t unused = 0;
  while (unused == object || unused == derived || unused == freed) ++unused;
  EXPECT_FALSE(table.TakesPart(unused, 1, 0, memory));  // a free entry holds address 0 and vtable 0
}

TEST(ObjectTable, RefusedTablesLeaveItEmpty) {
  const TableAllocator none{[](size_t) -> void* { return nullptr; }, [](void*, size_t) {}};
  ObjectTable table;
  EXPECT_FALSE(table.Allocate(none, 1024));
  EXPECT_EQ(table.Capacity(), 0u);
  EXPECT_EQ(table.Register(0x10000, 1), ObjectTable::kNoEntry);
}

}  // namespace
}  // namespace tamrisk
