#pragma once
// The character body's on-ground grace. The game counts the grace down once per
// physics step, so at high tick rates the player leaves the ground "sooner".
// The fix lets the counter go down only once per 1/rate seconds of game time;
// the probe writes one CSV row per vertical step of the player's body and keeps
// its on-ground statistics. This file holds the decisions, the row format, the
// statistics and the log lines; character_body_win.cpp reaches the game.
#include <cmath>
#include <cstdint>
#include <string>

#include "host/code_check.h"
#include "host/generated_thunks.h"
#include "profiler/text_append.h"

namespace tamrisk {

namespace char_body {
// Supported build: cCharacterBodyNewton's vertical step, and the player's
// callback class, whose slot 2 is its OnHitGround.
constexpr uint32_t kVerticalStepRva = 0x73B310;
constexpr uint32_t kPlayerCallbackVtableRva = 0x8231F0;
constexpr uint32_t kPlayerCallbackSlot2Rva = 0x823200;
constexpr uint32_t kPlayerOnHitGroundRva = 0x2589E0;

// The prologue up to its frame; another mod's 5-byte jump can only have
// replaced the first two instructions (7 bytes).
inline const CodeSite kVerticalStepSite{L"cCharacterBodyNewton vertical step",
                                        kVerticalStepRva,
                                        {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x58, 0x10, 0x48, 0x89, 0x78, 0x18, 0x4C, 0x89, 0x70,
                                         0x20, 0x55, 0x48, 0x8D, 0x68, 0x98, 0x48, 0x81, 0xEC, 0x60, 0x01, 0x00, 0x00},
                                        7};

// cCharacterBodyNewton fields.
constexpr uint32_t kGraceFlag = 82;          // u8: the fix applies only when set
constexpr uint32_t kPosition = 104;          // 3 x f32
constexpr uint32_t kMoveSpeedForward = 176;  // f32
constexpr uint32_t kMoveSpeedSide = 180;     // f32
constexpr uint32_t kYaw = 216;               // f32
constexpr uint32_t kGraceCounter = 224;      // i32: on-ground grace left
constexpr uint32_t kGraceMax = 228;          // i32
constexpr uint32_t kVelocity = 292;          // 3 x f32
constexpr uint32_t kUseSmoothing = 464;      // u8
constexpr uint32_t kSmoothCount = 480;       // i32
constexpr uint32_t kCallback = 1848;         // pointer to the body's callback object
constexpr uint32_t kLanded = 1856;           // u8: set in the step that landed
// Callback object +8: its owner, whose camera smoothing lies at these offsets.
constexpr uint32_t kCallbackOwner = 8;
constexpr uint32_t kSmoothingPosition = 1228;  // f32
constexpr uint32_t kSmoothingRotation = 1232;  // f32
}  // namespace char_body

// The player's callback vtable is the build's when its slot 2 reaches the
// player's OnHitGround, seen through our own generated thunks: a slot that
// another of our features took over still leads there.
inline bool PlayerCallbackSlotMatches(uint64_t slotValue, uint64_t hostBase, const GeneratedThunkRegistry& thunks) {
  return thunks.FinalTarget(slotValue) == hostBase + char_body::kPlayerOnHitGroundRva;
}

// floor(x * rate) with a margin: a clock summed in double from 1/rate steps
// lands a hair below the boundaries it should sit on, and must still count as
// past them, or the step after a boundary would cross it a second time.
inline double GracePeriodIndex(double seconds, double rate) { return std::floor(seconds * rate + 1e-6); }

// True when the step from `clock` to `clock + step` stays inside one 1/rate
// period of game time.
inline bool StaysWithinGracePeriod(double rate, double clock, float step) {
  return GracePeriodIndex(static_cast<double>(step) + clock, rate) <= GracePeriodIndex(clock, rate);
}

// The fix's decision after the game's step: undo the decrement when the fix is
// on, the game took exactly one off the counter, the body's flag byte is set,
// the game clock is known and the step crossed no 1/rate boundary. The clock
// is read only when everything else holds.
template <typename ReadClock>
bool KeepsGraceTick(double rate, int32_t before, int32_t after, bool flagSet, float step, ReadClock readClock) {
  if (!(rate > 0) || !flagSet || static_cast<int64_t>(before) - after != 1) return false;
  const double clock = readClock();
  return clock >= 0 && StaysWithinGracePeriod(rate, clock, step);
}

// One row of ".charbody.csv": the player's body around one vertical step.
struct BodyRow {
  int32_t sessionTick = -1;
  double gameClock = 0;
  float step = 0;  // seconds
  int32_t countBefore = 0;
  int32_t countAfter = 0;
  int32_t maxCount = 0;
  bool landed = false;
  bool kept = false;
  float position[3] = {};
  float velocity[3] = {};
  float moveSpeedForward = 0;
  float moveSpeedSide = 0;
  float yaw = 0;
  int32_t smoothCount = 0;
  uint8_t useSmoothing = 0;
  float smoothingPosition = -1;  // -1: no owner to read it from
  float smoothingRotation = -1;
};

extern const char kCharBodyCsvHeader[];

// Appends the row as "%d,%.6f,%.3f,%d,%d,%d,%d,%d,%.4f,%.4f,%.4f,%.3f,%.3f,%.3f,
// %.3f,%.3f,%.4f,%d,%d,%.3f,%.3f\n" would print it (the step in ms).
void AppendBodyRow(TextBuffer& out, const BodyRow& row);

// On-ground statistics of the player's body: totals since start, and the
// longest time without ground contact in the current report window.
class BodyStats {
 public:
  struct Window {
    uint64_t steps = 0;
    uint64_t timesOffGround = 0;  // steps in which the grace ran out
    uint64_t landings = 0;
    double longestWithoutGroundMs = 0;
  };

  void Step(int32_t countBefore, int32_t countAfter, bool landed, double stepMs);
  // The totals and the window's longest; the next window's longest starts at
  // the time without ground contact so far.
  Window TakeWindow();

 private:
  uint64_t steps_ = 0;
  uint64_t timesOffGround_ = 0;
  uint64_t landings_ = 0;
  double withoutGroundMs_ = 0;
  double windowLongestMs_ = 0;
};

// The rows not yet written and the statistics, guarded together by one lock.
struct PlayerBodyLog {
  static constexpr size_t kWriteAbove = 65535;  // bytes buffered before a step writes them

  PlayerBodyLog();
  // Appends the row and counts it; true when the buffer should be written now.
  bool Add(const BodyRow& row);

  TextBuffer rows;
  BodyStats stats;
};

// "  player body: ... | grace ticks kept by the fix: N".
std::string CharBodyReportLine(const BodyStats::Window& window, uint64_t graceTicksKept);

// "Character body: " + what is on + the chained note.
std::string CharBodyInstallLine(bool probe, double rate, bool chained);

}  // namespace tamrisk
