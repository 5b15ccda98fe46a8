// The stand-in's physics without a plugin: the four callbacks at the build's
// addresses with its bytes, Newton.dll loaded at run time (not imported), and
// what one run of the world does per tick, with the thread counts, versions
// and worlds the options ask for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"
#include "tests/standin/pe_file.h"

namespace standin_test {
namespace {

// Checks the file on disk, not a running game, so the pointer examined at the end still holds its
// initial value.
TEST(PhysicsImage, TheCallbacksStartWithTheBuildsBytesAndTransformCallsThroughAPointer) {
  const std::optional<PeFile> pe = PeFile::Load(GameExe());
  ASSERT_TRUE(pe.has_value());
  struct Site {
    const char* name;
    // Relative to the image base, as PeFile expects, so the check does not depend on where the
    // image is loaded.
    std::uint32_t rva;
    // Only the bytes that must match. TransformCallback's list stops right after FF 15, because
    // the four bytes that follow are the call's operand, which is followed separately below.
    std::vector<std::uint8_t> bytes;
  };
  const Site sites[] = {
      {"ForceAndTorqueCallback", 0x739FE0,
       {0x40, 0x55, 0x56, 0x41, 0x56, 0x48, 0x8D, 0x6C, 0x24, 0xB9, 0x48, 0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00}},
      {"TransformCallback", 0x739D90, {0x40, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xDA, 0xFF, 0x15}},
      {"AabbOverlapCallback", 0x73AFA0,
       {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x74, 0x24, 0x10, 0x48, 0x89, 0x7C, 0x24, 0x18, 0x41, 0x56, 0x48,
        0x83, 0xEC, 0x40}},
      {"ContactProcessCallback", 0x73AAA0,
       {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x48, 0x08, 0x55, 0x53, 0x56, 0x57, 0x41, 0x55, 0x41, 0x56, 0x41,
        0x57, 0x48, 0x8D, 0x68, 0xA1, 0x48, 0x81, 0xEC, 0xE0, 0x00, 0x00, 0x00}},
  };
  for (const Site& site : sites) {
    SCOPED_TRACE(site.name);
    // Read gives an empty vector for a range outside a section, so a misplaced callback fails here
    // as a mismatch.
    EXPECT_EQ(pe->Read(site.rva, static_cast<std::uint32_t>(site.bytes.size())), site.bytes);
    EXPECT_EQ(pe->SectionAt(site.rva), pe->Find(".text"));
  }
  // The FF 15 call's operand: a pointer in .data that holds code of the game's
  // until Newton.dll is bound.
  const std::optional<std::uint32_t> displacement = pe->ReadU32(0x739D90 + 11);
  ASSERT_TRUE(displacement.has_value());
  // The operand is relative to the end of the instruction: 9 bytes before the call, 2 of opcode
  // and 4 of operand make 15. Unsigned wraparound also gives the right slot for a negative
  // displacement.
  const std::uint32_t slot = 0x739D90 + 15 + *displacement;
  EXPECT_EQ(pe->SectionAt(slot), pe->Find(".data"));
  const std::optional<std::uint64_t> target = pe->ReadU64(slot);
  ASSERT_TRUE(target.has_value());
  // The slot holds an absolute address based on the preferred image base, which is subtracted to
  // get back to an RVA.
  EXPECT_EQ(pe->SectionAt(static_cast<std::uint32_t>(*target - pe->imageBase)), pe->Find(".text"));

  for (const PeImport& import : pe->Imports()) EXPECT_NE(import.module, "Newton.dll") << "loaded at run time";
}

// Runs the game for one second with the extra options and makes the checks common to these tests.
// They are EXPECTs because an ASSERT cannot be used in a function that returns a value, so callers
// get the run even after a failure.
GameRun RunPhysics(const std::vector<std::wstring>& extra) {
  std::vector<std::wstring> args = {L"--seconds", L"1"};
  args.insert(args.end(), extra.begin(), extra.end());
  GameRun run = RunGame(GameExe(), args);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("bad_arguments"), 0) << "the callbacks got the update's arguments";
  return run;
}

// A missing key becomes visible text, so a failed comparison shows that the line was absent.
std::string Text(const GameRun& run, const std::string& key) {
  const auto it = run.summary.find(key);
  return it == run.summary.end() ? "(missing)" : it->second;
}

TEST(Physics, EachTickMakesItsKnownCallsAndTheWorldKeepsItsPopulation) {
  const GameRun run = RunPhysics({});
  ASSERT_EQ(run.Count("newton_loaded"), 1) << run.output;
  // The number of updates in a second is not fixed, so the expected counts below are formulas
  // based on it.
  const long long updates = run.Count("newton_updates");
  EXPECT_EQ(updates, run.Count("ticks"));
  EXPECT_EQ(run.Count("newton_version"), 236);
  EXPECT_EQ(run.Count("newton_hooked_at_world"), 0);
  EXPECT_EQ(run.Count("newton_worlds"), 1);
  struct PerTick {
    const char* key;
    // For 60 updates, newton_set_velocity must be 60 + 4 = 64. The -1 for newton_destroy_body
    // means that one body made by the ticks is still alive at the end: 74 created, 59 destroyed,
    // 15 left.
    long long perUpdate, once;  // once: calls made when the world was made
  };
  const PerTick table[] = {
      {"newton_set_matrix", 1, 0},  {"newton_set_velocity", 1, 4}, {"newton_set_omega", 1, 0},
      {"newton_freeze", 1, 3},      {"newton_unfreeze", 1, 0},     {"newton_autosleep_on", 1, 0},
      {"newton_autosleep_off", 1, 2}, {"newton_add_impulse", 2, 0}, {"newton_create_body", 1, 14},
      {"newton_destroy_body", 1, -1}, {"newton_worldray", 2, 0},    {"newton_colray", 1, 0},
      {"newton_aabb", 1, 0},        {"newton_add_force", 4, 0},    {"newton_add_torque", 4, 0},
  };
  for (const PerTick& row : table)
    EXPECT_EQ(run.Count(row.key), row.perUpdate * updates + row.once) << row.key;
  // Seven awake bodies touch the ground in every update (the ghost's pair refused),
  // and the three resting props too until they fall asleep after 8 updates.
  EXPECT_EQ(run.Count("newton_force"), 7 * updates + 3 * 8);
  EXPECT_EQ(run.Count("newton_transform"), run.Count("newton_force"));
  EXPECT_EQ(run.Count("newton_set_force"), run.Count("newton_force"));
  EXPECT_EQ(run.Count("newton_overlap"), run.Count("newton_force"));
  // One overlapping pair per update is refused and never reaches the contact callback. With 60
  // updates, 444 overlaps give 384 contacts.
  EXPECT_EQ(run.Count("newton_contact"), run.Count("newton_overlap") - updates);
  EXPECT_EQ(run.Count("newton_collide"), run.Count("newton_contact") + updates);
  EXPECT_EQ(run.Count("newton_pointdist"), 2 * updates);

  // The 14 lasting bodies plus the current ghost. The static and dynamic counts below must add up
  // to the same 15.
  EXPECT_EQ(run.Count("newton_bodies"), 15);
  EXPECT_EQ(run.Count("newton_static"), 3);
  EXPECT_EQ(run.Count("newton_dynamic"), 12);
  // Setup freezes three bodies and each tick's freeze is matched by an unfreeze, so three stay
  // frozen, one of them static.
  EXPECT_EQ(run.Count("newton_frozen"), 2) << "the static pillar is frozen too, but not dynamic";
  EXPECT_EQ(run.Count("newton_sleeping"), 3);
  EXPECT_EQ(run.Count("newton_autosleep_off_bodies"), 2);
  EXPECT_EQ(run.Count("newton_constraints"), 6);
  // Joins three one-character settings into one comparison: solver 1, friction 1, platform 0.
  EXPECT_EQ(Text(run, "newton_solver") + Text(run, "newton_friction") + Text(run, "newton_platform"), "110");
}

TEST(Physics, NewtonGetsTheThreadCountsVersionAndWorldsTheOptionsAskFor) {
  struct Case {
    std::vector<std::wstring> args;
    // maxIndex is one less than threads in each row, since thread indices start at 0.
    long long version, threads, maxIndex, worlds;
    // The thread counts that were set, joined by ">" when there are two worlds. Asking for 0 sets
    // nothing, which reads "none" and leaves one thread.
    std::string sets;
  };
  const Case cases[] = {
      {{}, 236, 1, 0, 1, "1"},
      {{L"--newton-threads", L"2"}, 236, 2, 1, 1, "2"},
      {{L"--newton-threads", L"20"}, 236, 20, 19, 1, "20"},
      {{L"--newton-threads", L"0"}, 236, 1, 0, 1, "none"},
      {{L"--newton-version", L"235"}, 235, 1, 0, 1, "1"},
      {{L"--newton-new-world", L"10", L"--newton-threads", L"3"}, 236, 3, 2, 2, "3>3"},
  };
  for (const Case& c : cases) {
    std::wstring args;
    for (const std::wstring& arg : c.args) args += arg + L" ";
    SCOPED_TRACE(std::string(args.begin(), args.end()));
    const GameRun run = RunPhysics(c.args);
    EXPECT_EQ(run.Count("newton_version"), c.version);
    EXPECT_EQ(run.Count("newton_threads"), c.threads);
    EXPECT_EQ(run.Count("newton_max_thread_index"), c.maxIndex);
    EXPECT_EQ(run.Count("newton_worlds"), c.worlds);
    EXPECT_EQ(Text(run, "newton_thread_sets"), c.sets);
    // A single "threads:updates" pair, such as "3:60", shows that all updates ran with the same
    // thread count.
    EXPECT_EQ(Text(run, "newton_updates_by_threads"),
              std::to_string(c.threads) + ":" + std::to_string(run.Count("newton_updates")));
    // Each world's lasting bodies, and a ghost per tick.
    EXPECT_EQ(run.Count("newton_create_body"), 14 * c.worlds + run.Count("newton_updates"));
    // Still 15 with two worlds, although 28 lasting bodies were created, so the first world's
    // bodies are not counted at the end.
    EXPECT_EQ(run.Count("newton_bodies"), 15);
  }
}

TEST(Physics, WithoutNewtonTheGameRunsWithoutPhysics) {
  const GameRun run = RunPhysics({L"--newton", L"0"});
  EXPECT_EQ(run.Count("newton_loaded"), 0);
  EXPECT_EQ(run.Count("newton_updates"), -1);
  // The loop must still tick, otherwise the absence of updates would prove nothing.
  EXPECT_GT(run.Count("ticks"), 0);
}

TEST(Physics, TheStepReachesTheCallbacksAsPassed) {
  // A step Newton's callbacks must get bit for bit (bad_arguments checks it).
  const GameRun run = RunPhysics({L"--newton-step", L"0.00009"});
  // The tolerance is for the reported number only; the exact comparison is the bad_arguments check
  // in RunPhysics.
  EXPECT_NEAR(run.Number("newton_step"), 0.00009, 1e-7);
  // Without any callback calls, zero bad arguments would be an empty result.
  EXPECT_GT(run.Count("newton_force"), 0);
}

}  // namespace
}  // namespace standin_test
