#pragma once
// Character bodies: the player's, stepped in each tick's UpdatePhysics, and
// with --npc-body another character's, stepped once per tick on a thread of
// its own. Each step goes through cCharacterBodyNewton's vertical step site
// (RVA 0x73B310), which counts the on-ground grace down while the body is in
// the air and fills it again on the ground; a landing calls slot 2 of the
// body's callback (the player's: cLuxPlayer_CharBodyCallback, RVA 0x8231F0).
#include <cstddef>
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

struct CharacterBody {              // hpl::cCharacterBodyNewton
  const void* const* vtable;
  std::uint8_t unused8[74];
  std::uint8_t graceFlag;           // 82: the game's flag a grace fix must find set
  std::uint8_t unused83[21];
  float position[3];                // 104
  std::uint8_t unused116[60];
  float moveSpeedForward;           // 176
  float moveSpeedSide;              // 180
  std::uint8_t unused184[32];
  float yaw;                        // 216
  std::uint8_t unused220[4];
  std::int32_t groundGrace;         // 224: steps the body still counts as on the ground
  std::int32_t groundGraceMax;      // 228
  std::uint8_t unused232[60];
  float velocity[3];                // 292
  std::uint8_t unused304[160];
  std::uint8_t useSmoothing;        // 464
  std::uint8_t unused465[15];
  std::int32_t smoothCount;         // 480
  std::uint8_t unused484[1364];
  void* callback;                   // 1848: the body's callback object
  std::uint8_t landed;              // 1856: set in the step that landed
  // The stand-in's own state, past the game's fields.
  std::uint8_t airborne;            // no ground under the body in this step
  std::uint8_t wasAirborne;
};

// The player object the callback belongs to (cLuxPlayer): its camera smoothing.
struct PlayerObject {
  std::uint8_t unused0[1228];
  float smoothingPosition;          // 1228
  float smoothingRotation;          // 1232
};

struct BodyCallback {               // cLuxPlayer_CharBodyCallback, or another iCharacterBodyCallback
  const void* const* vtable;
  PlayerObject* owner;              // 8
};

static_assert(offsetof(CharacterBody, graceFlag) == 82);
static_assert(offsetof(CharacterBody, position) == 104);
static_assert(offsetof(CharacterBody, moveSpeedForward) == 176 && offsetof(CharacterBody, moveSpeedSide) == 180);
static_assert(offsetof(CharacterBody, yaw) == 216);
static_assert(offsetof(CharacterBody, groundGrace) == 224 && offsetof(CharacterBody, groundGraceMax) == 228);
static_assert(offsetof(CharacterBody, velocity) == 292);
static_assert(offsetof(CharacterBody, useSmoothing) == 464 && offsetof(CharacterBody, smoothCount) == 480);
static_assert(offsetof(CharacterBody, callback) == 1848 && offsetof(CharacterBody, landed) == 1856);
static_assert(offsetof(PlayerObject, smoothingPosition) == 1228 && offsetof(PlayerObject, smoothingRotation) == 1232);
static_assert(offsetof(BodyCallback, owner) == 8);

// Inside UpdatePhysics: the player's step on this thread, the other
// character's handed to its thread.
void StepCharacterBodies(Engine& engine, std::uint64_t tick);

// Ends the other character's thread (when it was started).
void StopCharacterBodies();

// --body-bench: the player's body (in the air, grace to spare) stepped through
// the site back to back, best of five rounds, in ns per step.
double TimeVerticalSteps(std::int64_t steps);
void PrintBodyBench(std::int64_t steps, double baseNanos, double hookedNanos);

// "standin: body_steps= grace_drops= landings= grace_s= npc_body_steps=".
void PrintCharacterBodySummary();

}  // namespace standin
