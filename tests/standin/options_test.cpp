// The stand-in's options for saving, loading, input recording and the
// scheduled events: what each accepts and refuses.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "standin/options.h"

namespace standin {
namespace {

// Drops the error text, so it serves tests that only ask whether arguments are accepted.
// RefusedValues calls ParseOptions itself because it also checks the message.
bool Parse(const std::vector<std::wstring>& args, Options& options) {
  std::wstring error;
  return ParseOptions(args, options, error);
}

// An empty argument list must parse, and the values checked here are what a run gets when no
// option is given. A changed default fails here first.
TEST(StandinOptions, DefaultsLeaveSessionsAlone) {
  Options options;
  ASSERT_TRUE(Parse({}, options));
  EXPECT_EQ(options.loadTicks, 20);
  EXPECT_FALSE(options.refuseLoads);
  EXPECT_EQ(options.recorder, RecorderMode::kNormal);
  // Events are off by default without any reserved time value: options that may be repeated start
  // as empty vectors, and those given once start as empty optionals.
  EXPECT_TRUE(options.gameSaves.empty());
  EXPECT_FALSE(options.menuOpen.has_value());
  EXPECT_FALSE(options.otherWindow.has_value());
  EXPECT_FALSE(options.unfocusAt.has_value());
  EXPECT_TRUE(options.keys.empty());
  EXPECT_TRUE(options.flipLimitFps.empty());
  // The frame's picture: the window the game always had, its own rand from ucrtbase.dll.
  EXPECT_EQ(options.windowWidth, 1280);
  EXPECT_EQ(options.windowHeight, 720);
  EXPECT_EQ(options.drawVariant, 0);
  EXPECT_FALSE(options.noUcrtbase);
  EXPECT_FALSE(options.presentGlState);
  // Virtual calls only on request; GLEW initialised once the loop starts, as the game does.
  EXPECT_EQ(options.vcalls, 0);
  EXPECT_EQ(options.glewInit, GlewInit::kAfter);
}

TEST(StandinOptions, AcceptedValues) {
  struct Case {
    std::vector<std::wstring> args;
    std::function<void(const Options&)> check;
  };
  const Case table[] = {
      {{L"--load-ticks", L"1"}, [](const Options& o) { EXPECT_EQ(o.loadTicks, 1); }},
      {{L"--leaf-work-us", L"250", L"--no-unwind-work-us", L"300", L"--anon-work-us", L"350"},
       [](const Options& o) {
         EXPECT_EQ(o.leafWorkMicros, 250);
         EXPECT_EQ(o.noUnwindWorkMicros, 300);
         EXPECT_EQ(o.anonWorkMicros, 350);
       }},
      {{L"--refuse-loads", L"1"}, [](const Options& o) { EXPECT_TRUE(o.refuseLoads); }},
      {{L"--recorder", L"never"}, [](const Options& o) { EXPECT_EQ(o.recorder, RecorderMode::kNever); }},
      {{L"--recorder", L"stop-after:7"},
       [](const Options& o) {
         EXPECT_EQ(o.recorder, RecorderMode::kStopAfter);
         EXPECT_EQ(o.recorderStopAfter, 7);
       }},
      {{L"--game-save", L"1.5:quick.sav", L"--game-save", L"3:other"},
       [](const Options& o) {
         ASSERT_EQ(o.gameSaves.size(), 2u);
         EXPECT_DOUBLE_EQ(o.gameSaves[0].seconds, 1.5);
         EXPECT_EQ(o.gameSaves[0].name, L"quick.sav");
         EXPECT_EQ(o.gameSaves[1].name, L"other");
       }},
      {{L"--menu-open", L"2:4.5"},
       [](const Options& o) {
         ASSERT_TRUE(o.menuOpen);
         EXPECT_DOUBLE_EQ(o.menuOpen->from, 2);
         EXPECT_DOUBLE_EQ(o.menuOpen->to, 4.5);
       }},
      {{L"--flip-limit-fps", L"1", L"--flip-limit-fps", L"2.5"},
       [](const Options& o) { EXPECT_EQ(o.flipLimitFps, (std::vector<double>{1, 2.5})); }},
      {{L"--key", L"F11@1.25", L"--key", L"SPACE@2-3.5"},
       [](const Options& o) {
         ASSERT_EQ(o.keys.size(), 2u);
         EXPECT_EQ(o.keys[0].key, "F11");
         EXPECT_DOUBLE_EQ(o.keys[0].down, 1.25);
         EXPECT_DOUBLE_EQ(o.keys[0].up, 1.45) << "a press lasts 0.2 s by default";
         EXPECT_EQ(o.keys[1].key, "SPACE");
         EXPECT_DOUBLE_EQ(o.keys[1].up, 3.5);
       }},
      {{L"--other-window", L"0.5:1"},
       [](const Options& o) {
         ASSERT_TRUE(o.otherWindow);
         EXPECT_DOUBLE_EQ(o.otherWindow->from, 0.5);
         EXPECT_DOUBLE_EQ(o.otherWindow->to, 1);
       }},
      {{L"--unfocus-at", L"1.5"},
       [](const Options& o) {
         ASSERT_TRUE(o.unfocusAt);
         EXPECT_DOUBLE_EQ(*o.unfocusAt, 1.5);
       }},
      {{L"--window-size", L"1366x768"},
       [](const Options& o) {
         EXPECT_EQ(o.windowWidth, 1366);
         EXPECT_EQ(o.windowHeight, 768);
       }},
      {{L"--draw-variant", L"3"}, [](const Options& o) { EXPECT_EQ(o.drawVariant, 3); }},
      {{L"--no-ucrtbase", L"1"}, [](const Options& o) { EXPECT_TRUE(o.noUcrtbase); }},
      {{L"--present-gl-state", L"1"}, [](const Options& o) { EXPECT_TRUE(o.presentGlState); }},
      {{L"--vcalls", L"25"}, [](const Options& o) { EXPECT_EQ(o.vcalls, 25); }},
      {{L"--glew-init", L"before"}, [](const Options& o) { EXPECT_EQ(o.glewInit, GlewInit::kBefore); }},
      {{L"--glew-init", L"twice"}, [](const Options& o) { EXPECT_EQ(o.glewInit, GlewInit::kTwice); }},
      {{L"--glew-init", L"never"}, [](const Options& o) { EXPECT_EQ(o.glewInit, GlewInit::kNever); }},
      {{L"--vcall-bench", L"2000000"}, [](const Options& o) { EXPECT_EQ(o.vcallBench, 2000000); }},
      {{L"--watched", L"1100", L"--free-watched", L"30"},
       [](const Options& o) {
         EXPECT_EQ(o.watched, 1100);
         EXPECT_EQ(o.freeWatched, 30);
       }},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.args[0].begin(), c.args[0].end()) + " " + std::string(c.args[1].begin(), c.args[1].end()));
    Options options;
    ASSERT_TRUE(Parse(c.args, options));
    c.check(options);
  }
}

TEST(StandinOptions, RefusedValues) {
  const std::vector<std::wstring> table[] = {
      {L"--load-ticks", L"0"},
      {L"--leaf-work-us", L"-1"},
      {L"--no-unwind-work-us", L"soon"},
      {L"--anon-work-us", L"-5"},
      {L"--refuse-loads", L"maybe"},
      {L"--recorder", L"sometimes"},
      {L"--recorder", L"stop-after:0"},
      {L"--recorder", L"stop-after:"},
      {L"--game-save", L"quick.sav"},
      {L"--game-save", L"1:"},
      {L"--game-save", L"1:saves\\quick.sav"},
      {L"--game-save", L"-1:quick.sav"},
      {L"--menu-open", L"3:2"},
      {L"--menu-open", L"3"},
      {L"--flip-limit-fps", L"soon"},
      {L"--key", L"F10@1"},
      {L"--key", L"w@1"},
      {L"--key", L"W"},
      {L"--key", L"W@2-1"},
      {L"--other-window", L"1:1"},
      {L"--unfocus-at", L"-1"},
      {L"--unfocus-at", L"soon"},
      {L"--window-size", L"1366"},
      {L"--window-size", L"0x768"},
      {L"--window-size", L"1366x16385"},
      {L"--window-size", L"1366x768x2"},
      {L"--draw-variant", L"-1"},
      {L"--no-ucrtbase", L"yes"},
      {L"--vcalls", L"-1"},
      {L"--vcalls", L"100001"},
      {L"--glew-init", L"Before"},
      {L"--glew-init", L""},
      {L"--vcall-bench", L"-5"},
      {L"--watched", L"-1"},
      {L"--free-watched", L"0"},
  };
  for (const std::vector<std::wstring>& args : table) {
    SCOPED_TRACE(std::string(args[0].begin(), args[0].end()) + " " + std::string(args[1].begin(), args[1].end()));
    Options options;
    std::wstring error;
    EXPECT_FALSE(ParseOptions(args, options, error));
    EXPECT_EQ(error, L"bad value for " + args[0] + L": " + args[1]);
  }
}

}  // namespace
}  // namespace standin
