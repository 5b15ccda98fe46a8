/*
 * Checks HeldMoves, a list of fixed capacity that holds pairs of object and argument until
 * ApplyAll hands them to a callback in the order held. Reserve has to set the capacity first, and
 * Append refuses when there is no room. ApplyAll takes the whole batch before calling, so a
 * callback may append moves for the next batch.
 */
#include "render/held_moves.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace tamrisk {
namespace {

int g_objects[16];
int g_arguments[16];

using Pair = std::pair<void*, void*>;

// i must be below 16. Just the addresses matter, and each i gives a distinct pair.
Pair Move(int i) { return {&g_objects[i], &g_arguments[i]}; }

TEST(HeldMoves, AppliesAllInTheOrderHeld) {
  HeldMoves moves;
  ASSERT_TRUE(moves.Reserve(8));
  // Neither ascending nor descending, so the check below would catch sorting by address.
  for (int i : {3, 1, 2}) ASSERT_TRUE(moves.Append(Move(i).first, Move(i).second));
  EXPECT_EQ(moves.Size(), 3u);
  std::vector<Pair> applied;
  EXPECT_EQ(moves.ApplyAll([&](void* object, void* argument) { applied.emplace_back(object, argument); }), 3u);
  EXPECT_EQ(applied, (std::vector<Pair>{Move(3), Move(1), Move(2)}));
  EXPECT_EQ(moves.Size(), 0u);
  EXPECT_EQ(moves.ApplyAll([&](void*, void*) { ADD_FAILURE() << "nothing is held"; }), 0u);
}

TEST(HeldMoves, ACallThatAppendsOrAppliesWorksOnTheNextBatch) {
  HeldMoves moves;
  ASSERT_TRUE(moves.Reserve(2));
  moves.Append(Move(0).first, Move(0).second);
  moves.Append(Move(1).first, Move(1).second);
  std::vector<Pair> applied;
  std::vector<size_t> innerApplied;
  std::vector<bool> appended;
  const size_t count = moves.ApplyAll([&](void* object, void* argument) {
    // Added first, so size() is 1 and then 2, and the moves appended below are 5 and 6.
    applied.emplace_back(object, argument);
    // The whole batch was taken: a full batch of room for new moves, nothing to apply.
    appended.push_back(moves.Append(Move(applied.size() + 4).first, Move(applied.size() + 4).second));
    // Returns 0 although a move was appended just above: new moves wait until the outer call has
    // ended.
    innerApplied.push_back(moves.ApplyAll([&](void*, void*) { ADD_FAILURE() << "applied inside a call"; }));
  });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(applied, (std::vector<Pair>{Move(0), Move(1)}));
  EXPECT_EQ(appended, (std::vector<bool>{true, true}));
  EXPECT_EQ(innerApplied, (std::vector<size_t>{0, 0}));
  EXPECT_EQ(moves.Size(), 2u);

  applied.clear();
  EXPECT_EQ(moves.ApplyAll([&](void* object, void* argument) { applied.emplace_back(object, argument); }), 2u);
  EXPECT_EQ(applied, (std::vector<Pair>{Move(5), Move(6)}));
}

TEST(HeldMoves, AFullListRefuses) {
  // Without Reserve there is no room, so even the first move is refused.
  HeldMoves unreserved;
  EXPECT_FALSE(unreserved.Append(Move(0).first, Move(0).second));
  EXPECT_EQ(unreserved.Size(), 0u);

  HeldMoves moves;
  ASSERT_TRUE(moves.Reserve(3));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(moves.Append(Move(i).first, Move(i).second));
  EXPECT_FALSE(moves.Append(Move(3).first, Move(3).second));
  EXPECT_EQ(moves.Size(), 3u);
  EXPECT_FALSE(moves.Reserve(10)) << "moves are held";
  std::vector<Pair> applied;
  moves.ApplyAll([&](void* object, void* argument) { applied.emplace_back(object, argument); });
  EXPECT_EQ(applied, (std::vector<Pair>{Move(0), Move(1), Move(2)}));  // the refused one is not among them
  EXPECT_TRUE(moves.Append(Move(3).first, Move(3).second));
}

TEST(HeldMoves, NothingIsReallocatedAfterReserve) {
  HeldMoves moves;
  ASSERT_TRUE(moves.Reserve(4));
  // Compared as a set, so the two buffers may trade places as long as no new one appears.
  const std::set<const void*> reserved{moves.BufferA(), moves.BufferB()};
  ASSERT_EQ(reserved.size(), 2u);
  for (int round = 0; round < 5; ++round) {
    while (moves.Append(Move(round).first, Move(round).second)) {
    }
    // Each of the four applied moves appends one, so the list is full again, and in later rounds
    // the loop above is refused at once.
    moves.ApplyAll([&](void*, void*) { moves.Append(Move(round).first, Move(round).second); });
    EXPECT_EQ((std::set<const void*>{moves.BufferA(), moves.BufferB()}), reserved) << round;
    EXPECT_EQ(moves.Capacity(), 4u);
  }
}

}  // namespace
}  // namespace tamrisk
