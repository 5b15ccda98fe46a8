// The caller table filled by game threads, and where the census's call-back
// sends a call: the field watch for watched slots, the caller table otherwise.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "probes/census_callers.h"
#include "probes/census_route.h"

namespace tamrisk {
namespace {

std::vector<CallerRecord> Records(const CallerTable& table) {
  std::vector<CallerRecord> records;
  table.ForEachUsed([&](const CallerRecord& record) { records.push_back(record); });
  return records;
}

TEST(CensusCallers, KeysMixSlotPhaseAndCaller) {
  struct Case {
    std::uint32_t slot, phaseWord;
    std::uint64_t caller, key;
    std::uint32_t firstEntry;
  };
  // The expected entry equals bits 20 to 33 of the key: 0x8CAB56DB6B013D71 shifted right by 20 has
  // 0x36B0 in its low 14 bits, which is 14000. Fourteen bits span the 16384 entries of the table.
  const Case cases[] = {
      {3, 10, 0x140001234, 0x8CAB56DB6B013D71, 14000},
      {7, 5, 0x7FF812345678, 0x3E87EF87DC7CF9B7, 15815},
      {0, 0, 0, 1, 0},  // never 0: 0 marks a free entry
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallerTable::Key(c.slot, c.phaseWord, c.caller), c.key);
    EXPECT_EQ(CallerTable::FirstEntry(c.key), c.firstEntry);
  }
}

TEST(CensusCallers, CountsEachDistinctCallerOnce) {
  auto table = std::make_unique<CallerTable>();
  table->Record(3, 10, 0x140001234);
  table->Record(3, 10, 0x140001234);
  table->Record(3, 2, 0x140001234);   // same caller, main thread
  table->Record(4, 10, 0x140001234);  // another slot
  table->Record(3, 10, 0x140001234);
  // Slot, phase word and caller together make a row, so the five calls give three rows with counts
  // 3, 1 and 1.
  std::vector<CallerRecord> records = Records(*table);
  ASSERT_EQ(records.size(), 3u);
  std::uint64_t total = 0;
  for (const CallerRecord& r : records) {
    total += r.count;
    if (r.slot == 3 && r.phaseWord == 10) {
      EXPECT_EQ(r.count, 3u);
      EXPECT_EQ(r.caller, 0x140001234u);
    }
  }
  EXPECT_EQ(total, 5u);
  EXPECT_EQ(table->Overflow(), 0u);
  // This key was recorded first into an empty table, so it sits at its first entry, 14000, without
  // probing on.
  const CallerEntry& entry = table->Entry(14000);
  EXPECT_EQ(entry.key, 0x8CAB56DB6B013D71u);
  EXPECT_EQ(entry.slot, 3u);
}

// Callers of slot 1, phase 2 whose keys start at the given entry.
std::vector<std::uint64_t> CallersStartingAt(std::uint32_t entry, std::size_t count) {
  std::vector<std::uint64_t> callers;
  // Tries callers in rising order, so those returned are distinct. If keys spread evenly, about
  // one in 16384 matches, and 65 callers take roughly a million tries.
  for (std::uint64_t caller = 0x140000000; callers.size() < count; ++caller) {
    if (CallerTable::FirstEntry(CallerTable::Key(1, 2, caller)) == entry) callers.push_back(caller);
  }
  return callers;
}

TEST(CensusCallers, AKeyWhoseSixtyFourEntriesAreTakenCountsAsOverflow) {
  auto table = std::make_unique<CallerTable>();
  // 65 callers that all start at entry 16370: the first 64 fill 16370..16383
  // and 0..49, wrapping at the end of the table.
  const std::vector<std::uint64_t> callers = CallersStartingAt(16370, 65);
  // Each caller probes from 16370 past those before it, so callers[n] lands n entries further on:
  // 13 at 16383, 14 at 0.
  for (std::size_t i = 0; i < 64; ++i) table->Record(1, 2, callers[i]);
  EXPECT_EQ(table->Entry(16383).caller, callers[13]);
  EXPECT_EQ(table->Entry(0).caller, callers[14]);
  EXPECT_EQ(table->Entry(49).caller, callers[63]);
  EXPECT_EQ(table->Overflow(), 0u);

  // Overflow counts calls, not callers: this caller gets no row, and both its calls are counted
  // there.
  table->Record(1, 2, callers[64]);
  table->Record(1, 2, callers[64]);
  EXPECT_EQ(table->Overflow(), 2u);
  EXPECT_EQ(Records(*table).size(), 64u);

  // Known keys still count inside the full stretch.
  table->Record(1, 2, callers[63]);
  EXPECT_EQ(table->Entry(49).count, 2u);
  EXPECT_EQ(table->Overflow(), 2u);

  // A key starting one entry later finds entry 50 free at its 64th probe.
  const std::vector<std::uint64_t> later = CallersStartingAt(16371, 1);
  table->Record(1, 2, later[0]);
  EXPECT_EQ(table->Entry(50).caller, later[0]);
  EXPECT_EQ(table->Overflow(), 2u);
}

TEST(CensusCallers, ListsUsedEntriesInTableOrder) {
  auto table = std::make_unique<CallerTable>();
  for (std::uint64_t caller = 0x140002000; caller < 0x140002000 + 200; caller += 8) table->Record(9, 1, caller);
  std::vector<CallerRecord> records = Records(*table);
  ASSERT_EQ(records.size(), 25u);
  std::uint32_t previous = 0;
  for (const CallerRecord& r : records) {
    // A probe may have moved a row past its first entry, so the search walks on from there until
    // it meets the caller. It ends because the row came from this table, and comparing the caller
    // is enough as slot and phase word are the same throughout.
    std::uint32_t index = CallerTable::FirstEntry(CallerTable::Key(r.slot, r.phaseWord, r.caller));
    while (table->Entry(index).caller != r.caller) index = (index + 1) % CallerTable::kEntries;
    EXPECT_GE(index, previous);
    previous = index;
  }
}

TEST(CensusCallers, ThreadsCountingTheSameCallersLoseNothing) {
  auto table = std::make_unique<CallerTable>();
  constexpr int kThreads = 4, kCalls = 20000;
  std::vector<std::thread> threads;
  // The threads start on an empty table, so they also compete to claim the same seven entries. A
  // key claimed twice would give more than seven rows, and a lost increment would leave the total
  // under 80000. The rows are read after the joins, when nothing is counting any more.
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&table] {
      for (int i = 0; i < kCalls; ++i) table->Record(5, 8, 0x140003000 + 16 * (i % 7));
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::vector<CallerRecord> records = Records(*table);
  ASSERT_EQ(records.size(), 7u);
  std::uint64_t total = 0;
  for (const CallerRecord& r : records) total += r.count;
  EXPECT_EQ(total, std::uint64_t{kThreads} * kCalls);
}

struct WatchCall {
  std::uint32_t position;
  std::uint64_t object;
  std::uint32_t phaseWord;
};
std::vector<WatchCall> g_watchCalls;
// The watch gets no context argument, so its calls go to a global that the tests using it clear
// first.
void RecordWatch(std::uint32_t position, std::uint64_t object, std::uint32_t phaseWord) {
  g_watchCalls.push_back({position, object, phaseWord});
}

TEST(CensusRoute, WatchedSlotsGoToTheWatchWithTheCompleteObject) {
  auto table = std::make_unique<CallerTable>();
  // Each target holds a position for the watch and the offset to take off the first argument. The
  // route starts at slot 10, so slots 10 and 11 are watched.
  const WatchedSlotTarget watched[] = {{0, 0}, {2, 16}};
  const CensusRoute route{10, watched, 2, RecordWatch, table.get()};
  struct Case {
    std::uint32_t slot;
    std::uint64_t firstArgument;
    bool called;
    std::uint32_t position;
    std::uint64_t object;
  };
  // Slot 11 takes 16 off the first argument: 0x2010 gives 0x2000 and 17 gives 1. Values up to the
  // offset are dropped, since 16 would give a null object and 8 would wrap to a huge address.
  const Case cases[] = {
      {10, 0x2000, true, 0, 0x2000},
      {10, 1, true, 0, 1},
      {10, 0, false, 0, 0},
      {11, 0x2010, true, 2, 0x2000},
      {11, 17, true, 2, 1},
      {11, 16, false, 0, 0},  // not greater than the offset
      {11, 8, false, 0, 0},
      {12, 0x2000, false, 0, 0},  // past the table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slot << " " << c.firstArgument);
    g_watchCalls.clear();
    RouteCensusCall(route, c.slot, 0x140001000, 13, c.firstArgument);
    ASSERT_EQ(g_watchCalls.size(), c.called ? 1u : 0u);
    if (c.called) {
      EXPECT_EQ(g_watchCalls[0].position, c.position);
      EXPECT_EQ(g_watchCalls[0].object, c.object);
      EXPECT_EQ(g_watchCalls[0].phaseWord, 13u);
    }
  }
  EXPECT_TRUE(Records(*table).empty());  // watched calls leave no caller rows
}

TEST(CensusRoute, OtherSlotsRecordTheirCaller) {
  auto table = std::make_unique<CallerTable>();
  const WatchedSlotTarget watched[] = {{0, 0}};
  g_watchCalls.clear();
  CensusRoute route{10, watched, 1, RecordWatch, table.get()};
  // Slots below the first watched one go to the table with their caller and phase word; the first
  // argument plays no part in the row.
  RouteCensusCall(route, 9, 0x140001000, 11, 0x5000);
  RouteCensusCall(route, 0, 0x140001008, 2, 0x5000);
  route.watch = nullptr;
  RouteCensusCall(route, 10, 0x140001010, 2, 0x5000);  // watched, without a watch: nothing
  std::vector<CallerRecord> records = Records(*table);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(g_watchCalls.empty());
  for (const CallerRecord& r : records) {
    EXPECT_TRUE((r.slot == 9 && r.phaseWord == 11 && r.caller == 0x140001000) ||
                (r.slot == 0 && r.phaseWord == 2 && r.caller == 0x140001008));
  }
}

}  // namespace
}  // namespace tamrisk
