/*
 * Turns one window's counter differences into a CSV row and into readable log lines. Both
 * functions only format: they read the input and the snapshot, append text through AppendFormat
 * and keep no state between calls. The row holds window totals, while most figures in the log are
 * divided by the updates or ticks that DivisorsOf picks. Newton's own phase and thread counters
 * pass through NewtonMicros, the probe's timed calls through the plain tick conversions. The row's
 * fields must stay in the order of NewtonCsvHeader, as values and names are matched by position
 * alone.
 */
#include "probes/newton_report.h"

#include <algorithm>

#include "profiler/clock.h"
#include "profiler/text_append.h"

namespace tamrisk::newton {
namespace {

// Newton's performance clock runs at the time-stamp counter / 16.
double NewtonMicros(uint64_t newtonTicks) { return TicksToMicros(newtonTicks) * 16.0; }

// The main thread's share of the time: 250 of 1000 ticks give 25.0. A call that did not run in the
// window has no ticks and reports 0 instead of dividing by zero.
double MainPercent(const TimedTotals& t) {
  return t.ticks == 0 ? 0.0 : static_cast<double>(t.mainTicks) * 100.0 / static_cast<double>(t.ticks);
}

// The cast matches %llu, since uint64_t is unsigned long on some platforms.
unsigned long long U(uint64_t value) { return static_cast<unsigned long long>(value); }

}  // namespace

// With 120 updates and 60 ticks, 600 collide calls read as 10.0 per tick. With ticks 0 the same
// calls are divided by 120 and read as 5.0. A window without updates or ticks divides by 1, so its
// figures are plain totals.
NewtonDivisors DivisorsOf(const NewtonSnapshot& window, uint64_t ticks) {
  NewtonDivisors d;
  d.perUpdate = static_cast<double>(std::max<uint64_t>(window.timed[kUpdate].calls, 1));
  d.perTick = ticks == 0 ? d.perUpdate : static_cast<double>(ticks);
  return d;
}

std::string NewtonCsvRow(const NewtonWindowInput& input, const NewtonSnapshot& w) {
  std::string row;
  row.reserve(1024);
  const TimedTotals& update = w.timed[kUpdate];
  AppendFormat(row, "%llu,%.3f,%.3f,%llu,%.1f,%.1f,%llu,%.6f", U(input.window), input.elapsedSeconds,
               input.windowSeconds, U(update.calls), TicksToMicros(update.ticks), TicksToMicros(update.mainTicks),
               U(w.tinySteps), static_cast<double>(w.lastStep));
  for (const uint64_t phase : w.phases) AppendFormat(row, ",%.1f", NewtonMicros(phase));
  for (const uint64_t thread : w.threads) AppendFormat(row, ",%.1f", NewtonMicros(thread));
  // Four columns for each timed call. The update's columns are already at the front of the row, so
  // the loop starts at kCollide. A new id in this range needs its name at the same place in
  // NewtonCsvHeader's list.
  for (int id = kCollide; id < kTimedCount; ++id) {
    const TimedTotals& t = w.timed[id];
    AppendFormat(row, ",%llu,%.1f,%llu,%.1f", U(t.calls), TicksToMicros(t.ticks), U(t.mainCalls),
                 TicksToMicros(t.mainTicks));
  }
  for (const uint64_t count : w.plain) AppendFormat(row, ",%llu", U(count));
  const BodyCensus& c = w.census;
  const AppliedValues& a = w.applied;
  // Written even when no census has been taken, so that the number of columns stays the same. The
  // closing comma opens the last column, the step name.
  AppendFormat(row, ",%llu,%.3f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,", U(c.serial), c.durationMs, c.threads,
               c.bodies, c.constraints, c.staticBodies, c.dynamicBodies, c.dynamicFrozen, c.dynamicSleeping,
               c.dynamicAutoSleepOff, a.solver, a.friction, a.platform, a.requestedThreads, a.appliedThreads);
  // A string_view need not end in a zero, so it is appended directly and not through %s. It goes
  // in unquoted and must hold no comma or line break.
  row += input.stepName;
  row += '\n';
  return row;
}

std::vector<std::string> NewtonLogLines(const NewtonWindowInput& input, const NewtonSnapshot& w) {
  const NewtonDivisors d = DivisorsOf(w, input.ticks);
  const TimedTotals& update = w.timed[kUpdate];
  std::vector<std::string> lines;

  std::string line;
  const double updatesPerSecond =
      input.windowSeconds > 0 ? static_cast<double>(update.calls) / input.windowSeconds : 0.0;
  AppendFormat(line,
               "  Newton: %.1f updates/s, %.3f ms/update (step %.5f, tiny %llu) | phases us/update: world %.0f coll "
               "%.0f broad %.0f narrow %.0f dyn %.0f graph %.0f force %.0f solve %.0f",
               updatesPerSecond, TicksToMillis(update.ticks) / d.perUpdate, static_cast<double>(w.lastStep),
               U(w.tinySteps), NewtonMicros(w.phases[0]) / d.perUpdate, NewtonMicros(w.phases[1]) / d.perUpdate,
               NewtonMicros(w.phases[2]) / d.perUpdate, NewtonMicros(w.phases[3]) / d.perUpdate,
               NewtonMicros(w.phases[4]) / d.perUpdate, NewtonMicros(w.phases[5]) / d.perUpdate,
               NewtonMicros(w.phases[6]) / d.perUpdate, NewtonMicros(w.phases[7]) / d.perUpdate);
  lines.push_back(std::move(line));

  line = "  Newton thread us/update:";
  // The thread count comes from the census. A count below 1 still prints t0, and a count above
  // kThreadSums is cut to the sums that exist in w.threads.
  const int threads = std::min(std::max(w.census.threads, 1), kThreadSums);
  for (int k = 0; k < threads; ++k) AppendFormat(line, " t%d %.0f", k, NewtonMicros(w.threads[k]) / d.perUpdate);
  lines.push_back(std::move(line));

  // From here on the figures are per tick, not per update as in the two lines above.
  const auto calls = [&](int id) { return static_cast<double>(w.timed[id].calls) / d.perTick; };
  const auto millis = [&](int id) { return TicksToMillis(w.timed[id].ticks) / d.perTick; };
  // A moved-from string has unspecified content, and AppendFormat adds to what is there, so the
  // line is cleared before each reuse.
  line.clear();
  AppendFormat(line,
               "  per tick: collide %.1f (%.3f ms CPU, %.0f%% main) | pointDist %.1f (%.3f) | colRay %.1f (%.3f) | "
               "worldRay %.1f (%.3f, %.0f%% main) | aabbQuery %.1f (%.3f, %.0f%% main)",
               calls(kCollide), millis(kCollide), MainPercent(w.timed[kCollide]), calls(kPointDistance),
               millis(kPointDistance), calls(kCollisionRay), millis(kCollisionRay), calls(kWorldRay), millis(kWorldRay),
               MainPercent(w.timed[kWorldRay]), calls(kAabbQuery), millis(kAabbQuery),
               MainPercent(w.timed[kAabbQuery]));
  lines.push_back(std::move(line));

  line.clear();
  AppendFormat(line,
               "  callbacks per tick: force %.1f (%.3f ms CPU) | transform %.1f (%.3f) | aabbOverlap %.1f (%.3f) | "
               "contact %.1f (%.3f)",
               calls(kForce), millis(kForce), calls(kTransform), millis(kTransform), calls(kOverlap), millis(kOverlap),
               calls(kContact), millis(kContact));
  lines.push_back(std::move(line));

  const auto perTick = [&](int id) { return static_cast<double>(w.plain[id]) / d.perTick; };
  line.clear();
  // Bodies created and destroyed stay whole window counts: 2 bodies over 600 ticks would print as
  // 0.00 per tick.
  AppendFormat(line,
               "  mutations per tick: setMatrix %.2f setVelocity %.2f setOmega %.2f freeze %.2f unfreeze %.2f "
               "autoSleepOn %.2f autoSleepOff %.2f addForce %.2f setForce %.2f addTorque %.2f addImpulse %.2f | "
               "bodies created %llu destroyed %llu",
               perTick(kSetMatrix), perTick(kSetVelocity), perTick(kSetOmega), perTick(kFreeze), perTick(kUnfreeze),
               perTick(kAutoSleepOn), perTick(kAutoSleepOff), perTick(kAddForce), perTick(kSetForce),
               perTick(kAddTorque), perTick(kAddImpulse), U(w.plain[kCreateBody]), U(w.plain[kDestroyBody]));
  lines.push_back(std::move(line));

  const BodyCensus& c = w.census;
  // Serial 0 means no census yet; the result then has five lines instead of six.
  if (c.serial > 0) {
    line.clear();
    AppendFormat(line,
                 "  census #%llu: bodies %d (static %d, dynamic %d: frozen %d, sleeping %d, autosleep off %d), "
                 "constraints %d, threads %d, solver %d, friction %d, platform %d (%.3f ms)",
                 U(c.serial), c.bodies, c.staticBodies, c.dynamicBodies, c.dynamicFrozen, c.dynamicSleeping,
                 c.dynamicAutoSleepOff, c.constraints, c.threads, w.applied.solver, w.applied.friction,
                 w.applied.platform, c.durationMs);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tamrisk::newton
