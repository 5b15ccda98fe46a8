// The shared structures under several threads at once (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "profiler/frame_report.h"
#include "profiler/spsc_ring.h"
#include "profiler/zone_profiler.h"
#include "tests/profiler/recording_writer.h"

namespace tamrisk::testing {
namespace {

// Four threads ask for the same 600 keys, each in its own order and three times over, so the first
// insertion of a key races with lookups and insertions of the same key. The table must hand every
// caller the same slot and hold no duplicates.
TEST(ZoneTableThreads, EveryThreadFindsTheSameSlotPerKey) {
  auto table = std::make_unique<ZoneTable>();
  constexpr int kThreads = 4;
  constexpr uint64_t kKeys = 600;
  // Filled with -2 because the table answers -1 when it is full. A key that was refused and a key
  // that was never asked for both fail the check for a slot of at least 0.
  std::vector<std::vector<int32_t>> slots(kThreads, std::vector<int32_t>(kKeys, -2));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<uint64_t> order(kKeys);
      for (uint64_t i = 0; i < kKeys; ++i) order[i] = i;
      // The thread number is the seed, so the orders differ between threads but repeat from run to
      // run.
      std::shuffle(order.begin(), order.end(), std::mt19937(t));
      for (int round = 0; round < 3; ++round)
        for (uint64_t key : order)
          slots[t][key] = table->FindOrAddNode(static_cast<int32_t>(key % 7) - 1, key * 0x100000001B3ull + 1, "Zone",
                                               static_cast<int32_t>(key % 5));
    });
  }
  // Each thread writes only its own row of slots, without a lock, so the rows may be read only
  // after the joins.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(table->NodeCount(), kKeys);
  EXPECT_EQ(table->TableFullCount(), 0u);
  for (uint64_t key = 0; key < kKeys; ++key) {
    ASSERT_GE(slots[0][key], 0);
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(slots[t][key], slots[0][key]) << "key " << key;
    const auto view = table->Read(static_cast<uint32_t>(slots[0][key]), false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->depth, static_cast<int32_t>(key % 5));
    EXPECT_STREQ(view->name, "Zone");
  }
}

// The reporter resets maxima while four workers add to the same nodes. Calls and histogram counts
// must still be exact, because a reset may touch nothing but the maximum.
TEST(ZoneProfilerThreads, OtherThreadStatisticsAddUpWhileTheReporterReads) {
  auto frames = std::make_unique<FrameTrace>();
  auto profiler = std::make_unique<ZoneProfiler>(*frames);
  constexpr int kThreads = 4;
  constexpr int kPairs = 20000;
  static const char* const kNames[] = {"Job", "Kick", "Wait"};
  std::atomic<bool> done{false};
  uint64_t maximaSeen = 0;
  std::thread reporter([&] {
    while (!done.load()) {
      for (uint32_t slot = 0; slot < kZoneSlots; ++slot)
        if (const auto view = profiler->ReadZoneNode(slot, true)) maximaSeen += view->other.maximum;
    }
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      // Each worker has its own stack and thread id, and only the nodes are shared. No EngineLoop
      // ever begins, so no main thread is chosen and all calls count under other.
      auto stack = std::make_unique<ZoneThreadState>();
      for (int i = 0; i < kPairs; ++i) {
        // Workers 0 and 3 use the same name at equal i, and every worker goes through all three
        // names, so each node is written from several threads.
        const char* outer = kNames[(i + t) % 3];
        profiler->OnBegin(*stack, 1000 + t, outer, ReadTsc());
        profiler->OnBegin(*stack, 1000 + t, "Inner", ReadTsc());
        profiler->OnEnd(*stack, 1000 + t, "Inner", ReadTsc());
        profiler->OnEnd(*stack, 1000 + t, outer, ReadTsc());
      }
    });
  }
  for (auto& worker : workers) worker.join();
  // Set only after the workers are joined, so the reporter keeps reading for as long as they
  // write.
  done.store(true);
  reporter.join();

  uint64_t outerCalls = 0, innerCalls = 0, histogramTotal = 0;
  for (uint32_t slot = 0; slot < kZoneSlots; ++slot) {
    const auto view = profiler->ReadZoneNode(slot, false);
    if (!view) continue;
    (view->parent == -1 ? outerCalls : innerCalls) += view->other.calls;
    // Each call falls into one bucket, so 80000 outer and 80000 inner calls must give 160000
    // counts.
    for (uint64_t count : view->other.histogram) histogramTotal += count;
    EXPECT_EQ(view->main.calls, 0u);
  }
  EXPECT_EQ(outerCalls, uint64_t{kThreads} * kPairs);
  EXPECT_EQ(innerCalls, uint64_t{kThreads} * kPairs);
  EXPECT_EQ(histogramTotal, 2ull * kThreads * kPairs);
  // Three outer zones plus one Inner under each: the parent is part of a node's key, so the Inner
  // nodes are not merged.
  EXPECT_EQ(profiler->ReadZoneCounters().nodeCount, 6u);
  EXPECT_EQ(profiler->ReadZoneCounters().unmatched, 0u);
}

TEST(SpscRingThreads, DeliversEveryRecordInOrder) {
  // The second field is the complement of the first, so a record read half old and half new gives
  // itself away.
  struct Item {
    uint64_t sequence;
    uint64_t check;
  };
  auto ring = std::make_unique<SpscRing<Item, 1024>>();
  constexpr uint64_t kItems = 500000;
  std::thread producer([&] {
    // The index moves on only after a successful push. With a full ring the same record is tried
    // again, so nothing is skipped.
    for (uint64_t i = 0; i < kItems;)
      if (ring->TryPush(Item{i, ~i})) ++i;
  });
  uint64_t expected = 0;
  bool inOrder = true;
  std::vector<Item> batch(300);
  // The loop counts records whether or not they are right. Stopping at the first bad one could
  // leave the producer spinning on a full ring and the join waiting forever.
  while (expected < kItems) {
    const size_t count = ring->Pop(batch.data(), batch.size());
    for (size_t i = 0; i < count; ++i, ++expected)
      inOrder = inOrder && batch[i].sequence == expected && batch[i].check == ~expected;
  }
  producer.join();
  EXPECT_TRUE(inOrder);
  // Head and tail are running totals, not positions wrapped at 1024, so both end at 500000.
  EXPECT_EQ(ring->Head(), kItems);
  EXPECT_EQ(ring->Tail(), kItems);
}

TEST(FrameRingThreads, ReporterDrainsWhileTheMainThreadCommits) {
  auto trace = std::make_unique<FrameTrace>();
  trace->SetActive(true);
  constexpr uint64_t kFrames = 100000;
  std::atomic<bool> done{false};
  std::thread main([&] {
    for (uint64_t i = 1; i <= kFrames; ++i) {
      trace->AddZoneTime(kColumnGameLoop, 10);
      trace->OnFrameZoneEnd(i * 1000, i * 1000 + 500, 100, 1, 500, true);
    }
    done.store(true);
  });
  // A third thread adds swap time during the commits, so that path is exercised concurrently too.
  std::thread swapper([&] {
    while (!done.load()) trace->AddSwapTime(1);
  });
  RecordingWriter out;
  FrameReporter reporter;
  uint64_t window = 0;
  bool finished = false;
  while (!finished) {
    // The flag is read before the window is written. Once it reads true, all frames are committed
    // and this last pass drains them. Read after the write, it could hide frames committed in
    // between.
    finished = done.load();
    reporter.WriteWindow(*trace, ++window, 1.0, 0, out);
  }
  main.join();
  swapper.join();
  const std::string& rows = out.files[ReportFileId::kFrames];
  const uint64_t rowCount = static_cast<uint64_t>(std::count(rows.begin(), rows.end(), '\n'));
  // The ring may fill when the reporter falls behind. A frame may then be dropped, but it must be
  // counted: rows and drops together make 100000.
  EXPECT_EQ(rowCount + trace->DroppedFrames(), kFrames);
}

}  // namespace
}  // namespace tamrisk::testing
