/*
 * Times a fixed nest of zones with the performance counter, keeping the fastest of several rounds,
 * and prints two such results with their difference. The difference means something only if both
 * were measured with the same number of pairs.
 */
#include "standin/engine/zone_bench.h"

#include <windows.h>

#include <cstdio>

#include "standin/engine/zones.h"

namespace standin {
namespace {

// Names of no special meaning to a profiler (no frame column, not tracked),
// three and four levels down: EngineLoop > GameLoop > UpdateScripts > here.
constexpr char kEntities[] = "UpdateEntities";
constexpr char kAnimate[] = "EntityAnimate";
constexpr char kThink[] = "EntityThink";
// Must equal the Begin/End pairs in the timed loop's body, since both the pass count and the time
// per pair are computed from it.
constexpr int kPairsPerPass = 3;
constexpr int kRounds = 5;

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

double TimeZonePairs(std::int64_t pairs) {
  // Integer division drops the remainder: 1000000 pairs give 333333, then 66666 passes a round.
  // Fewer than 15 pairs give no pass, and the result is 0.
  const std::int64_t passes = pairs / kPairsPerPass / kRounds;
  if (passes <= 0) return 0;
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    // A frame and a tick around the loop, as in the engine (3 more pairs).
    game_BeginZone(zone::kEngineLoop, nullptr, 0);
    game_BeginZone(zone::kGameLoop, nullptr, 0);
    game_BeginZone(zone::kUpdateScripts, nullptr, 0);
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (std::int64_t i = 0; i < passes; ++i) {
      game_BeginZone(kEntities, nullptr, 0);
      game_BeginZone(kAnimate, nullptr, 0);
      game_EndZone(kAnimate, nullptr, 0);
      game_BeginZone(kThink, nullptr, 0);
      game_EndZone(kThink, nullptr, 0);
      game_EndZone(kEntities, nullptr, 0);
    }
    QueryPerformanceCounter(&end);
    // Closed innermost first, after the second counter reading, so these ends stay out of the
    // time.
    game_EndZone(zone::kUpdateScripts, nullptr, 0);
    game_EndZone(zone::kGameLoop, nullptr, 0);
    game_EndZone(zone::kEngineLoop, nullptr, 0);
    const double nanos = Seconds(start, end) * 1e9 / static_cast<double>(passes * kPairsPerPass);
    // Interruptions only lengthen a round, so the shortest one is least disturbed.
    if (nanos < best) best = nanos;
  }
  return best;
}

void PrintZoneBench(std::int64_t pairs, double baseNanos, double hookedNanos) {
  std::printf("zone_bench: pairs=%lld depth=3-4 base_ns=%.2f hooked_ns=%.2f added_ns_per_pair=%.2f\n",
              static_cast<long long>(pairs), baseNanos, hookedNanos, hookedNanos - baseNanos);
  std::fflush(stdout);
}

}  // namespace standin
