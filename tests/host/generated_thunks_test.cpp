/*
 * Checks how GeneratedThunkRegistry turns the address of a thunk into the address it finally leads
 * to. A block describes thunks and target slots by start address and stride, so the registry finds
 * thunk i's slot by arithmetic and reads it at lookup time. The tests change those slots and look
 * up again; no thunk is ever executed. An address outside the registered entries comes back
 * unchanged, while an unset target, a loop or too long a chain gives 0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "host/generated_thunks.h"

namespace tamrisk {
namespace {

constexpr std::uint64_t kFunction = 0x140001000;

// Two blocks: one with a table of targets beside the code, as the guard thunks
// have, and one that keeps each target inside its own cell.
class TwoBlocks : public ::testing::Test {
 protected:
  // Must exceed kMaxHops, since the chain test needs kMaxHops + 1 thunks in this one table.
  static constexpr std::uint32_t kCount = 12;
  // A made-up address, used only for arithmetic; nothing is mapped or read there.
  static constexpr std::uint64_t kTableThunks = 0x7FF612340080;

  void SetUp() override {
    ASSERT_TRUE(registry_.Register({.firstThunk = kTableThunks, .thunkStride = 64, .count = kCount,
                                    .firstTarget = Address(table_), .targetStride = 8}));
    ASSERT_TRUE(registry_.Register({.firstThunk = Address(cells_), .thunkStride = sizeof(Cell), .count = 4,
                                    .firstTarget = Address(&cells_[0].target), .targetStride = sizeof(Cell)}));
  }

  template <typename T>
  static std::uint64_t Address(T* pointer) {
    return reinterpret_cast<std::uint64_t>(pointer);
  }
  std::uint64_t TableThunk(std::uint32_t i) const { return kTableThunks + 64ull * i; }
  std::uint64_t CellThunk(std::uint32_t i) const { return Address(&cells_[i]); }

  // 24 code bytes and an 8-byte target make a stride of 32, used for thunks and targets alike,
  // with the target at offset 24.
  struct Cell {
    std::uint8_t code[24];
    std::uint64_t target;
  };
  std::uint64_t table_[kCount] = {};
  Cell cells_[4] = {};
  GeneratedThunkRegistry registry_;
};

// The second write to table_[3] is seen without registering again, so the registry must not cache
// targets.
TEST_F(TwoBlocks, ResolveAThunkEntryToItsCurrentTarget) {
  table_[3] = kFunction;
  cells_[2].target = kFunction + 0x40;
  EXPECT_EQ(registry_.FinalTarget(TableThunk(3)), kFunction);
  EXPECT_EQ(registry_.FinalTarget(CellThunk(2)), kFunction + 0x40);
  table_[3] = kFunction + 0x80;
  EXPECT_EQ(registry_.FinalTarget(TableThunk(3)), kFunction + 0x80);
  EXPECT_EQ(registry_.FinalTarget(TableThunk(4)), 0u);  // target not set yet
}

TEST_F(TwoBlocks, LeaveAddressesThatAreNoThunkEntryAsTheyAre) {
  table_[0] = kFunction;
  for (const std::uint64_t address :
       {kFunction, TableThunk(0) - 64, TableThunk(0) + 8, TableThunk(kCount), CellThunk(1) + 4, std::uint64_t{0}}) {
    // Covers a function, one stride before the block, the inside of a thunk, one past the last
    // thunk, the inside of a cell, and null. Only exact entry addresses count as thunks.
    EXPECT_EQ(registry_.FinalTarget(address), address) << std::hex << address;
  }
}

TEST_F(TwoBlocks, FollowChainsOfThunksUpToTheHopLimit) {
  constexpr int kHops = GeneratedThunkRegistry::kMaxHops;
  static_assert(kHops < static_cast<int>(kCount));
  // Thunk i forwards to thunk i + 1; the last of the chain to the function.
  for (int i = 0; i < kHops; ++i) table_[i] = TableThunk(i + 1);
  // Starting at thunk 1 passes through thunks 1 to kHops, exactly the limit; starting at thunk 0
  // adds one and exceeds it.
  table_[kHops] = kFunction;
  EXPECT_EQ(registry_.FinalTarget(TableThunk(1)), kFunction);  // kMaxHops thunks
  EXPECT_EQ(registry_.FinalTarget(TableThunk(0)), 0u);         // one more

  // Across blocks, and round in a loop.
  cells_[0].target = TableThunk(kHops);
  // Two thunks in different blocks, well below the limit; the next write sends the second back to
  // the first, and only the hop limit ends that walk.
  EXPECT_EQ(registry_.FinalTarget(CellThunk(0)), kFunction);
  table_[kHops] = CellThunk(0);
  EXPECT_EQ(registry_.FinalTarget(CellThunk(0)), 0u);
}

TEST(GeneratedThunkRegistry, RefusesEmptyBlocksAndBlocksBeyondItsCapacity) {
  GeneratedThunkRegistry registry;
  static std::uint64_t targets[1];
  // All blocks made from this one share the single target slot, which works because each has just
  // one thunk.
  const GeneratedThunkBlock block{.firstThunk = 0x7FF600000000, .thunkStride = 16, .count = 1,
                                  .firstTarget = reinterpret_cast<std::uint64_t>(targets)};
  GeneratedThunkBlock noThunks = block;
  noThunks.count = 0;
  GeneratedThunkBlock noStride = block;
  noStride.thunkStride = 0;
  GeneratedThunkBlock noTargets = block;
  noTargets.firstTarget = 0;
  EXPECT_FALSE(registry.Register(noThunks));
  EXPECT_FALSE(registry.Register(noStride));
  EXPECT_FALSE(registry.Register(noTargets));

  targets[0] = kFunction;
  for (std::uint32_t i = 0; i < GeneratedThunkRegistry::kCapacity; ++i) {
    GeneratedThunkBlock next = block;
    // Spaced 0x1000 apart so that no two blocks overlap.
    next.firstThunk += 0x1000ull * i;
    EXPECT_TRUE(registry.Register(next)) << i;
  }
  GeneratedThunkBlock oneTooMany = block;
  oneTooMany.firstThunk += 0x1000ull * GeneratedThunkRegistry::kCapacity;
  EXPECT_FALSE(registry.Register(oneTooMany));
  // The refused block left no trace: its thunk is an ordinary address and comes back as itself,
  // while the last accepted block still resolves.
  EXPECT_EQ(registry.FinalTarget(oneTooMany.firstThunk), oneTooMany.firstThunk);
  EXPECT_EQ(registry.FinalTarget(block.firstThunk + 0x1000ull * (GeneratedThunkRegistry::kCapacity - 1)), kFunction);
}

}  // namespace
}  // namespace tamrisk
