#pragma once
// The game's physics on Newton.dll (loaded from beside the game before the
// plugins, unless --newton 0). The world is made at the first tick, with the
// game's thread count, solver, friction and platform; each tick then makes
// known changes and queries (some on a helper thread of its own) and runs one
// NewtonUpdate inside UpdatePhysics > NewtonUpdate. Newton calls the game's
// four callbacks (at their fixed addresses) for the bodies and the pairs that
// touch; the callbacks make more calls from Newton's threads. Every call of
// the game's is counted, so a probe's figures can be checked against them.
//
// The world: static ground, wall and a frozen pillar (mass 0); four bodies
// circling their homes; two props with auto-sleep off; three resting props
// that fall asleep after eight updates; two frozen props; and a ghost, made
// again in every tick (the last one destroyed), whose pairs the overlap
// callback refuses.
#include <cstdint>

#include "standin/engine/engine_objects.h"
#include "standin/newton/newton_library.h"
#include "standin/options.h"

namespace standin {

// Before the plugins: loads Newton.dll (with --newton-version, the version it
// is to report) and notes its update's first bytes.
void LoadNewton(const Options& options);

// The loaded library, or null (--newton 0, or no usable Newton.dll).
const NewtonLibrary* LoadedNewton();

// Inside UpdatePhysics: the world's tick, then the NewtonUpdate zone (with the
// update unless a load runs).
void StepPhysics(const Engine& engine, std::uint64_t tick, bool loading);

// Ends the helper thread.
void StopPhysics();

// "standin: newton_loaded= ...": what the game did and what Newton received.
void PrintPhysicsSummary();

}  // namespace standin
