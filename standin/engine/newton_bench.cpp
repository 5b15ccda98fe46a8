/*
 * Measures the cost of two Newton calls, a ray cast against a sphere and a velocity set on a body,
 * in nanoseconds per call. Each is timed over several rounds on one shared world, and the fastest
 * round counts. The caller takes one set of times as the base and one as hooked, and the print
 * function shows both with their difference.
 */
#include "standin/engine/newton_bench.h"

#include <windows.h>

#include <cstdio>

#include "standin/engine/physics.h"

namespace standin {
namespace {

constexpr int kRounds = 5;

struct BenchWorld {
  NewtonWorld* world = nullptr;
  NewtonCollision* sphere = nullptr;
  NewtonBody* body = nullptr;
};

// Made once, before the plugins load, so that no probe sees it made.
const BenchWorld& TheBenchWorld(const NewtonLibrary& newton) {
  // Initialised by the first call; later calls get the same world and their argument goes unused.
  static const BenchWorld bench = [&newton] {
    BenchWorld w;
    w.world = newton.create();
    w.sphere = newton.createSphere(w.world, 0.5f, 0.5f, 0.5f, 1, nullptr);
    // The identity matrix: the body sits unrotated at the origin.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    w.body = newton.createBody(w.world, w.sphere, matrix);
    newton.bodySetMassMatrix(w.body, 1, 0.1f, 0.1f, 0.1f);
    return w;
  }();
  return bench;
}

double Now() {
  LARGE_INTEGER counter, frequency;
  QueryPerformanceCounter(&counter);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Loop>
double BestNanosPerCall(std::int64_t perRound, Loop loop) {
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const double start = Now();
    loop(perRound);
    const double nanos = (Now() - start) * 1e9 / static_cast<double>(perRound);
    // Interruptions can only lengthen a round, so the shortest is the least disturbed.
    if (nanos < best) best = nanos;
  }
  return best;
}

}  // namespace

NewtonBenchTimes TimeNewtonCalls(std::int64_t calls) {
  const NewtonLibrary* newton = LoadedNewton();
  // Whole division: 12 calls make five rounds of 2. Fewer than 5 give 0, which the next line turns
  // away before it could become a divisor.
  const std::int64_t perRound = calls / kRounds;
  if (!newton || perRound <= 0) return {};
  const BenchWorld& w = TheBenchWorld(*newton);
  NewtonBenchTimes times;
  // A ray through the sphere's middle: a hit every time.
  const float p0[3] = {-2, 0.1f, 0}, p1[3] = {2, 0.1f, 0};
  // Volatile, so the compiler must store each result.
  volatile float sink = 0;
  times.timedNanos = BestNanosPerCall(perRound, [&](std::int64_t n) {
    float normal[3];
    int attribute = 0;
    for (std::int64_t i = 0; i < n; ++i) sink = newton->collisionRayCast(w.sphere, p0, p1, normal, &attribute);
  });
  times.countingNanos = BestNanosPerCall(perRound, [&](std::int64_t n) {
    float velocity[3] = {0, 0, 0};
    for (std::int64_t i = 0; i < n; ++i) {
      // Cycles through 0 to 7, so consecutive calls pass different velocities.
      velocity[0] = static_cast<float>(i & 7);
      newton->bodySetVelocity(w.body, velocity);
    }
  });
  return times;
}

// A base of 50 and a hooked time of 62.5 print 12.50 as added; noise can make that figure
// negative.
void PrintNewtonBench(std::int64_t calls, const NewtonBenchTimes& base, const NewtonBenchTimes& hooked) {
  std::printf(
      "newton_bench: calls=%lld timed_base_ns=%.2f timed_hooked_ns=%.2f timed_added_ns=%.2f counting_base_ns=%.2f "
      "counting_hooked_ns=%.2f counting_added_ns=%.2f\n",
      static_cast<long long>(calls), base.timedNanos, hooked.timedNanos, hooked.timedNanos - base.timedNanos,
      base.countingNanos, hooked.countingNanos, hooked.countingNanos - base.countingNanos);
  std::fflush(stdout);
}

}  // namespace standin
