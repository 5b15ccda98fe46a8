// The stand-in's character bodies: the vertical step site and the player's
// callback vtable where the supported build has them, the grace counter as the
// game counts it, landings, the other character's thread, another mod's hook
// on the step and a mod that pins the tick rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <cwchar>
#include <string>
#include <vector>

#include "standin/options.h"
#include "tests/standin/game_paths.h"
#include "tests/standin/game_process.h"
#include "tests/standin/pe_file.h"
#include "tests/standin/rtti_catalogue.h"

namespace standin_test {
namespace {

// Reads the executable from disk without running it. The step is pinned by its first 27 bytes, the
// callback by one vtable slot, and the vtable by the type information found for it, so a shift of
// any of the three shows up under its own check.
TEST(CharacterBodyImage, TheStepAndThePlayersCallbackLieWhereTheBuildHasThem) {
  const std::optional<PeFile> pe = PeFile::Load(GameExe());
  ASSERT_TRUE(pe.has_value());
  const std::vector<std::uint8_t> prologue = {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x58, 0x10, 0x48, 0x89,
                                              0x78, 0x18, 0x4C, 0x89, 0x70, 0x20, 0x55, 0x48, 0x8D,
                                              0x68, 0x98, 0x48, 0x81, 0xEC, 0x60, 0x01, 0x00, 0x00};
  EXPECT_EQ(pe->Read(0x73B310, static_cast<std::uint32_t>(prologue.size())), prologue);
  // The vtable starts at 0x8231F0 and a slot takes 8 bytes, so slot 2 lies at 0x8231F0 + 2 * 8 =
  // 0x823200. Slots hold absolute addresses while the rest of this test works with offsets from
  // the image base, hence the base added to 0x2589E0.
  EXPECT_EQ(pe->ReadU64(0x823200), pe->imageBase + 0x2589E0) << "slot 2 of the vtable at 0x8231F0";
  EXPECT_EQ(pe->SectionAt(0x2589E0), pe->Find(".text"));

  const std::vector<FoundVtable> vtables = FindVtables(*pe);
  const auto found = std::find_if(vtables.begin(), vtables.end(), [](const FoundVtable& v) { return v.rva == 0x8231F0; });
  ASSERT_NE(found, vtables.end());
  EXPECT_EQ(found->typeName, ".?AVcLuxPlayer_CharBodyCallback@@");
  // Slot 2, read above, exists only if the table has at least three entries. More are allowed.
  EXPECT_GE(found->slotCount, 3u);
  EXPECT_EQ(found->bases, std::vector<std::string>{".?AViCharacterBodyCallback@hpl@@"});
}

// Shared run for the tests that count steps: 1.2 s at 240 per second gives about 288 ticks. The
// extra arguments go after the fixed ones. The checks are EXPECT rather than ASSERT because
// gtest's ASSERT macros need a function that returns void, so a failed run still reaches the
// caller's own checks.
GameRun RunAt240(const std::vector<std::wstring>& extra) {
  std::vector<std::wstring> args = {L"--seconds", L"1.2", L"--rate", L"240", L"--pass-limit", L"8"};
  args.insert(args.end(), extra.begin(), extra.end());
  GameRun run = RunGame(GameExe(), args);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("bad_arguments"), 0) << "the step's arguments arrived as passed";
  return run;
}

TEST(CharacterBodies, TheGraceRunsDownOncePerAirborneStepAndLandingsCallOnHitGround) {
  struct Case {
    const char* name;
    std::vector<std::wstring> args;
    long long drops, landings;
    double graceSeconds;  // -1: the grace never ran out
  };
  // Drops per flight are the smaller of the airborne steps and the steps the grace lasts. A 0.3 s
  // flight has 72 steps, so the default grace of 12 runs out after 12 drops, or after 6 when two
  // come off at a time. The flight from 0.202 s to 0.222 s covers steps 49 to 53 of 240 per second
  // (48.48 to 53.28), so it makes 5 drops and never uses up the grace.
  const Case cases[] = {
      {"on the ground throughout", {}, 0, 0, -1},
      {"one flight", {L"--leave-ground", L"0.2:0.3"}, 12, 1, 12 / 240.0},
      {"two flights", {L"--leave-ground", L"0.2:0.2", L"--leave-ground", L"0.6:0.1"}, 24, 2, 12 / 240.0},
      {"a longer grace", {L"--leave-ground", L"0.2:0.3", L"--grace-max", L"30"}, 30, 1, 30 / 240.0},
      {"two off in each step", {L"--leave-ground", L"0.2:0.3", L"--grace-drop", L"2"}, 6, 1, 6 / 240.0},
      {"a flight shorter than the grace", {L"--leave-ground", L"0.202:0.02"}, 5, 1, -1},
      {"still in the air at the end", {L"--leave-ground", L"0.5:5"}, 12, 0, 12 / 240.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameRun run = RunAt240(c.args);
    // Well under the nominal 288, so that a slow machine may lose ticks, yet enough steps to cover
    // the flights that end by 0.7 s.
    EXPECT_GT(run.Count("body_steps"), 200) << run.output;
    EXPECT_EQ(run.Count("body_steps"), run.Count("ticks"));
    EXPECT_EQ(run.Count("grace_drops"), c.drops);
    EXPECT_EQ(run.Count("landings"), c.landings);
    // One step at 240 per second is about 0.0042 s, far above this tolerance, so a grace that is a
    // single step too long or too short fails.
    EXPECT_NEAR(run.Number("grace_s"), c.graceSeconds, 1e-4);
    EXPECT_EQ(run.Count("npc_body_steps"), 0);
  }
}

// The second character has its own step counter, compared with the tick count. The player takes
// off in the same run, so a landing credited to the wrong character would change the count of 1.
TEST(CharacterBodies, TheOtherCharacterStepsOncePerTickOnItsOwnThread) {
  const GameRun run = RunAt240({L"--npc-body", L"1", L"--leave-ground", L"0.2:0.3"});
  const long long ticks = run.Count("ticks");
  EXPECT_GT(ticks, 200);
  EXPECT_EQ(run.Count("npc_body_steps"), ticks);
  EXPECT_EQ(run.Count("landings"), 1) << "only the player's callback counts";
}

TEST(CharacterBodies, AnotherModsJumpOverTheStepChainsToTheGame) {
  // The two forms differ in how they jump: E9 is the opcode of a relative jump, FF 25 of a jump
  // through an address in memory.
  for (const wchar_t* hook : {L"CharBodyStep:e9", L"CharBodyStep:ff25"}) {
    SCOPED_TRACE(std::string(hook, hook + wcslen(hook)));
    const GameRun run = RunAt240({L"--foreign-hook", hook, L"--leave-ground", L"0.2:0.3"});
    // The hook must see each body step. The drops and the landing below match the unhooked "one
    // flight" case, which they could not do if the hook failed to pass the step on to the game.
    EXPECT_EQ(run.Count("foreign_calls"), run.Count("body_steps"));
    EXPECT_EQ(run.Count("grace_drops"), 12);
    EXPECT_EQ(run.Count("landings"), 1);
  }
}

TEST(CharacterBodies, APinnedRateHoldsWhateverTheGameStartedWith) {
  // Calls RunGame directly because RunAt240 would already start the game at 240, and the point
  // here is a start at 60 that the pin overrides.
  const GameRun run = RunGame(GameExe(), {L"--seconds", L"1", L"--rate", L"60", L"--pin-rate", L"240",
                                          L"--pass-limit", L"8", L"--leave-ground", L"0.2:0.3"});
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(run.Count("rate"), 240);
  EXPECT_EQ(run.Count("pass_limit"), 8);
  // An unpinned game would make only about 60 ticks in this one second, so more than 150 needs the
  // pinned rate.
  EXPECT_GT(run.Count("ticks"), 150);
  // Twelve steps take 0.05 s at 240 per second but would take 0.2 s at the starting rate of 60.
  EXPECT_NEAR(run.Number("grace_s"), 12 / 240.0, 1e-4) << "the steps are the pinned rate's";
  EXPECT_EQ(run.Count("bad_arguments"), 0);
}

TEST(CharacterBodyOptions, AcceptedAndRefusedValues) {
  struct Case {
    std::vector<std::wstring> args;
    bool accepted;
    std::function<void(const standin::Options&)> check;
  };
  // Fills the check of refused rows. The loop below calls a check only for rows marked as
  // accepted.
  const auto none = [](const standin::Options&) {};
  const Case cases[] = {
      {{}, true,
       [](const standin::Options& o) {
         EXPECT_TRUE(o.airborne.empty());
         EXPECT_EQ(o.graceMax, 12);
         EXPECT_EQ(o.graceDrop, 1);
         EXPECT_TRUE(o.graceFlag);
         EXPECT_FALSE(o.npcBody);
         EXPECT_EQ(o.pinRate, 0);
       }},
      {{L"--leave-ground", L"1.5"}, true,
       [](const standin::Options& o) {
         ASSERT_EQ(o.airborne.size(), 1u);
         EXPECT_DOUBLE_EQ(o.airborne[0].from, 1.5);
         // Without a duration the flight lasts half a second, so 1.5 ends at 2.0.
         EXPECT_DOUBLE_EQ(o.airborne[0].to, 2.0);
       }},
      {{L"--leave-ground", L"1:0.25", L"--leave-ground", L"3"}, true,
       [](const standin::Options& o) {
         ASSERT_EQ(o.airborne.size(), 2u);
         // The number after the colon is a duration, not an end time: 1 + 0.25 = 1.25.
         EXPECT_DOUBLE_EQ(o.airborne[0].to, 1.25);
         EXPECT_DOUBLE_EQ(o.airborne[1].from, 3);
       }},
      {{L"--grace-flag", L"0", L"--npc-body", L"1", L"--grace-drop", L"2", L"--grace-max", L"0", L"--pin-rate", L"240"},
       true,
       [](const standin::Options& o) {
         EXPECT_FALSE(o.graceFlag);
         EXPECT_TRUE(o.npcBody);
         EXPECT_EQ(o.graceDrop, 2);
         // A grace of 0 is valid, whereas a drop of 0 is among the refused rows below.
         EXPECT_EQ(o.graceMax, 0);
         EXPECT_EQ(o.pinRate, 240);
       }},
      {{L"--foreign-hook", L"CharBodyStep:ff25"}, true,
       [](const standin::Options& o) { EXPECT_EQ(o.foreignHooks.at(0).site, "CharBodyStep"); }},
      {{L"--leave-ground", L"-1"}, false, none},
      {{L"--leave-ground", L"1:0"}, false, none},
      {{L"--leave-ground", L"1:"}, false, none},
      {{L"--leave-ground", L"soon"}, false, none},
      {{L"--grace-drop", L"0"}, false, none},
      {{L"--grace-max", L"-1"}, false, none},
      {{L"--pin-rate", L"-5"}, false, none},
      {{L"--foreign-hook", L"CharBody:e9"}, false, none},
  };
  for (const Case& c : cases) {
    // Fresh for each row, because --leave-ground adds to a list and flights from an earlier row
    // would otherwise be counted again.
    standin::Options options;
    std::wstring error;
    EXPECT_EQ(standin::ParseOptions(c.args, options, error), c.accepted) << std::string(error.begin(), error.end());
    if (c.accepted) c.check(options);
  }
}

}  // namespace
}  // namespace standin_test
