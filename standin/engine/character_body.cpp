#include "standin/engine/character_body.h"

#include <windows.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <thread>

#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr float kGravity = 9.81f;
// What the physics update passes as the step's third argument: the step must
// arrive with it (and with the fourth, the tick) as they were passed.
constexpr std::uintptr_t kWorldToken = 0x5757'4F52'4C44;

using VerticalStepSlot = void (*)(void* callback, CharacterBody* body);

PlayerObject g_playerObject{{}, 1.25f, 0.75f};
BodyCallback g_playerCallback{game_vtable_cLuxPlayer_CharBodyCallback, &g_playerObject};
BodyCallback g_npcCallback{game_vtable_iCharacterBodyCallback, nullptr};

CharacterBody MakeBody(BodyCallback* callback, float forwardSpeed) {
  const Options& options = CurrentRun().options;
  CharacterBody body{};
  body.vtable = game_vtable_cCharacterBodyNewton;
  body.graceFlag = options.graceFlag ? 1 : 0;
  body.groundGraceMax = options.graceMax;
  body.groundGrace = options.graceMax;
  body.moveSpeedForward = forwardSpeed;
  body.moveSpeedSide = 0.5f;
  body.yaw = 0.25f;
  body.position[0] = 2.0f, body.position[1] = 0.0f, body.position[2] = -3.0f;
  body.useSmoothing = 1;
  body.smoothCount = 4;
  body.callback = callback;
  return body;
}

// The player's body and the other character's, made at the first step (after
// the options are read).
CharacterBody& PlayerBody() {
  static CharacterBody body = MakeBody(&g_playerCallback, 3.0f);
  return body;
}
CharacterBody& NpcBody() {
  static CharacterBody body = MakeBody(&g_npcCallback, 1.5f);
  return body;
}

// Tallies of the player's body, as the game sees the counter after each step.
std::uint64_t g_bodySteps = 0;
std::uint64_t g_graceDrops = 0;
std::atomic<std::uint64_t> g_landings{0};
double g_airborneSince = -1;     // game clock when the current flight began
double g_graceSeconds = -1;      // the first flight: from leaving the ground until the grace ran out

// The other character's thread: one step for each tick handed to it, with
// the latest step's arguments.
HANDLE g_npcWake = nullptr;
std::thread g_npcThread;
std::atomic<bool> g_npcStop{false};
std::atomic<float> g_npcStep{0};
std::atomic<std::uint64_t> g_npcTick{0};
std::atomic<bool> g_npcAirborne{false};
std::atomic<std::uint64_t> g_npcHanded{0};
std::atomic<std::uint64_t> g_npcSteps{0};

bool AirborneAt(double gameClock) {
  for (const TimeSpan& span : CurrentRun().options.airborne)
    if (gameClock >= span.from && gameClock < span.to) return true;
  return false;
}

void StepThroughSite(CharacterBody& body, float step, std::uint64_t tick) {
  game_CharacterBody_VerticalStep(&body, step, kWorldToken, static_cast<std::uintptr_t>(tick));
}

void NpcLoop() {
  for (;;) {
    WaitForSingleObject(g_npcWake, INFINITE);
    while (g_npcSteps.load() < g_npcHanded.load()) {
      CharacterBody& body = NpcBody();
      body.airborne = g_npcAirborne.load() ? 1 : 0;
      StepThroughSite(body, g_npcStep.load(), g_npcTick.load());
      g_npcSteps.fetch_add(1);
    }
    if (g_npcStop.load()) return;
  }
}

void HandToNpc(float step, std::uint64_t tick, bool airborne) {
  if (!g_npcThread.joinable()) {
    g_npcWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_npcThread = std::thread(NpcLoop);
  }
  g_npcStep.store(step);
  g_npcTick.store(tick);
  g_npcAirborne.store(airborne);
  g_npcHanded.fetch_add(1);
  SetEvent(g_npcWake);
}

}  // namespace

namespace {

// Physics steps one tick of the timer's rate; the engine's own step (+4) is the
// drawing's frame time and varies.
float PhysicsStep(const Engine& engine) {
  const int rate = engine.timer != nullptr && engine.timer->rate > 0 ? engine.timer->rate : 60;
  return 1.0f / static_cast<float>(rate);
}

}  // namespace

void StepCharacterBodies(Engine& engine, std::uint64_t tick) {
  const float step = PhysicsStep(engine);
  const bool airborne = AirborneAt(engine.gameClock);
  CharacterBody& player = PlayerBody();
  if (airborne && !player.airborne) g_airborneSince = engine.gameClock;
  player.airborne = airborne ? 1 : 0;
  const std::int32_t before = player.groundGrace;
  StepThroughSite(player, step, tick);
  g_bodySteps += 1;
  if (player.groundGrace < before) g_graceDrops += 1;
  if (airborne && before > 0 && player.groundGrace == 0 && g_graceSeconds < 0)
    g_graceSeconds = engine.gameClock + step - g_airborneSince;
  if (CurrentRun().options.npcBody) HandToNpc(step, tick, airborne);
}

void StopCharacterBodies() {
  if (!g_npcThread.joinable()) return;
  g_npcStop.store(true);
  SetEvent(g_npcWake);
  g_npcThread.join();
}

double TimeVerticalSteps(std::int64_t steps) {
  constexpr int kRounds = 5;
  const std::int64_t perRound = steps / kRounds;
  if (perRound <= 0) return 0;
  // The player's body in the air with grace to spare: every step counts down.
  CharacterBody body = MakeBody(&g_playerCallback, 3.0f);
  body.airborne = body.wasAirborne = 1;
  body.groundGraceMax = body.groundGrace = INT_MAX;
  const float step = game_engine != nullptr ? PhysicsStep(*game_engine) : 1.0f / 240.0f;
  const std::uint64_t tick = CurrentRun().counters.ticks;
  double best = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    const std::int64_t start = NowMicros();
    for (std::int64_t i = 0; i < perRound; ++i) StepThroughSite(body, step, tick);
    const double nanos = static_cast<double>(NowMicros() - start) * 1000.0 / static_cast<double>(perRound);
    if (nanos < best) best = nanos;
  }
  return best;
}

void PrintBodyBench(std::int64_t steps, double baseNanos, double hookedNanos) {
  std::printf("body_bench: steps=%lld base_ns=%.2f hooked_ns=%.2f added_ns_per_step=%.2f ratio=%.2f\n",
              static_cast<long long>(steps), baseNanos, hookedNanos, hookedNanos - baseNanos,
              baseNanos > 0 ? hookedNanos / baseNanos : 0.0);
  std::fflush(stdout);
}

void PrintCharacterBodySummary() {
  std::printf("standin: body_steps=%llu grace_drops=%llu landings=%llu grace_s=%.6f npc_body_steps=%llu\n",
              static_cast<unsigned long long>(g_bodySteps), static_cast<unsigned long long>(g_graceDrops),
              static_cast<unsigned long long>(g_landings.load()), g_graceSeconds,
              static_cast<unsigned long long>(g_npcSteps.load()));
}

}  // namespace standin

using namespace standin;

// The vertical step after its prologue (RVA 0x73B310): in the air the body
// falls and its on-ground grace goes down (by --grace-drop, not below 0); on
// the ground it stands and the grace is full again; the step that lands sets
// the landed byte and calls the callback's slot 2 (OnHitGround).
extern "C" void game_CharacterBodyVerticalStepAt(CharacterBody* body, float step, std::uintptr_t world,
                                                 std::uintptr_t tick) {
  RunState& run = CurrentRun();
  // The main thread's step also knows the tick and the physics step it passed.
  const bool wrongOnMain = OnMainThread() && (tick != run.counters.ticks ||
                                              (game_engine != nullptr && step != PhysicsStep(*game_engine)));
  if (world != kWorldToken || wrongOnMain) run.counters.badArguments.fetch_add(1, std::memory_order_relaxed);
  body->landed = 0;
  if (body->airborne) {
    body->velocity[1] -= kGravity * step;
    body->position[1] += body->velocity[1] * step;
    const std::int32_t drop = run.options.graceDrop;
    body->groundGrace = body->groundGrace > drop ? body->groundGrace - drop : 0;
  } else {
    if (body->wasAirborne) {
      body->landed = 1;
      const auto* callback = static_cast<const BodyCallback*>(body->callback);
      reinterpret_cast<VerticalStepSlot>(callback->vtable[2])(body->callback, body);
    }
    body->velocity[1] = 0;
    body->position[1] = 0;
    body->groundGrace = body->groundGraceMax;
  }
  body->wasAirborne = body->airborne;
  body->velocity[0] = body->moveSpeedForward;
  body->velocity[2] = body->moveSpeedSide;
  body->position[0] += body->velocity[0] * step;
  body->position[2] += body->velocity[2] * step;
  body->yaw += 0.01f * step;
}

// cLuxPlayer_CharBodyCallback's slot 2 (RVA 0x2589E0): the player landed.
extern "C" void game_PlayerOnHitGroundAt(BodyCallback* callback, CharacterBody*) {
  g_landings.fetch_add(1);
  if (callback->owner) callback->owner->smoothingPosition += 0.5f;
}
