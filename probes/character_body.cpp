/*
 * Formats the player's body rows and log lines and keeps the on-ground statistics, without
 * reaching into the game. PlayerBodyLog::Add is the entry for each step: it appends the CSV row,
 * feeds the same step to BodyStats and tells the caller when to write the buffer. Add and
 * TakeWindow share state but take no lock, so the caller has to hold the one guarding the log.
 */
#include "probes/character_body.h"

#include <algorithm>

#include "core/wide_text.h"

namespace tamrisk {

// The 21 columns must stay in the order in which AppendBodyRow writes its values.
const char kCharBodyCsvHeader[] =
    "session_tick,game_clock_s,step_ms,count_before,count_after,max_count,landed,kept,position_x,position_y,"
    "position_z,velocity_x,velocity_y,velocity_z,move_speed_forward,move_speed_side,yaw,camera_smooth_count,"
    "camera_use_smoothing,smoothing_pos,smoothing_rot\n";

void AppendBodyRow(TextBuffer& out, const BodyRow& row) {
  const auto integer = [&](int64_t value) {
    out.AppendSigned(value);
    out.Append(',');
  };
  const auto fixed = [&](double value, int precision) {
    out.AppendFixed(value, precision);
    out.Append(',');
  };
  integer(row.sessionTick);
  fixed(row.gameClock, 6);
  fixed(static_cast<double>(row.step) * 1000.0, 3);
  integer(row.countBefore);
  integer(row.countAfter);
  integer(row.maxCount);
  integer(row.landed ? 1 : 0);
  integer(row.kept ? 1 : 0);
  for (float p : row.position) fixed(p, 4);
  for (float v : row.velocity) fixed(v, 3);
  fixed(row.moveSpeedForward, 3);
  fixed(row.moveSpeedSide, 3);
  fixed(row.yaw, 4);
  integer(row.smoothCount);
  integer(row.useSmoothing);
  fixed(row.smoothingPosition, 3);
  // Written without the helper, which would leave a comma at the end of the row.
  out.AppendFixed(row.smoothingRotation, 3);
  out.Append('\n');
}

void BodyStats::Step(int32_t countBefore, int32_t countAfter, bool landed, double stepMs) {
  steps_ += 1;
  if (landed) landings_ += 1;
  // Any count other than 0 is taken as ground contact, even while the grace is running down.
  if (countAfter != 0) {
    withoutGroundMs_ = 0;
    return;
  }
  // Only the step that uses up the grace counts: 1 to 0 adds one, and later steps from 0 to 0 only
  // add time.
  if (countBefore > 0) timesOffGround_ += 1;
  withoutGroundMs_ += stepMs;
  windowLongestMs_ = std::max(windowLongestMs_, withoutGroundMs_);
}

BodyStats::Window BodyStats::TakeWindow() {
  const Window window{steps_, timesOffGround_, landings_, windowLongestMs_};
  // A stretch off the ground carries over: 400 ms at the window's end and 100 ms more give 500 ms
  // in the next window. The other three figures are never reset.
  windowLongestMs_ = withoutGroundMs_;
  return window;
}

PlayerBodyLog::PlayerBodyLog() {
  // Room for a full buffer and the row that tips it over: steps never grow it.
  rows.Reserve(kWriteAbove + 4096);
}

bool PlayerBodyLog::Add(const BodyRow& row) {
  AppendBodyRow(rows, row);
  stats.Step(row.countBefore, row.countAfter, row.landed, static_cast<double>(row.step) * 1000.0);
  // The row is already in the buffer when this returns true, and it stays true until the caller
  // empties rows.
  return rows.Size() > kWriteAbove;
}

std::string CharBodyReportLine(const BodyStats::Window& window, uint64_t graceTicksKept) {
  return FormatNarrow(
      "  player body: %llu steps, %llu times off the ground (IsOnGround false), %llu landings (OnHitGround), longest "
      "without ground contact in the window %.1f ms | grace ticks kept by the fix: %llu",
      static_cast<unsigned long long>(window.steps), static_cast<unsigned long long>(window.timesOffGround),
      static_cast<unsigned long long>(window.landings), window.longestWithoutGroundMs,
      static_cast<unsigned long long>(graceTicksKept));
}

std::string CharBodyInstallLine(bool probe, double rate, bool chained) {
  std::string line = "Character body: ";
  if (probe) line += "the player's body logged per tick (charbody.csv)";
  // A rate of 0 or less leaves this part out; 60 prints "1/60 s".
  if (rate > 0)
    line += FormatNarrow("%sthe on-ground grace counts game time (a tick of it per 1/%.0f s, as at %.0f updates per second)",
                         probe ? "; " : "", rate, rate);
  if (chained) line += " (vertical step already hooked by another mod; chained)";
  return line;
}

}  // namespace tamrisk
