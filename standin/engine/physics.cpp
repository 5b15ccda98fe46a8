/*
 * Builds a Newton world, puts it through a fixed set of changes and queries each tick, and tallies
 * the calls by kind. StepPhysics leads: it makes the world when there is none, does the main
 * thread's share, hands the helper its share, then runs the update. During the update Newton
 * enters the callbacks at the end, which find their body through its user data and the world and
 * step through g_world and g_step, so both must be set beforehand. Without a loaded library only
 * the synthetic work runs.
 */
#include "standin/engine/physics.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

using standin_newton::ReceivedLog;

// What the game asks Newton for when it makes a world.
constexpr int kSolverModel = 1;
constexpr int kFrictionModel = 1;
constexpr int kPlatform = 0;

constexpr float kGravity = 9.81f;
constexpr float kMass = 1.0f;
// The pull is scaled by the mass, so the acceleration is 4 per metre of distance: the angular
// speed is sqrt(4) = 2 rad/s, which at 1 m needs 2 m/s. Changing the spring or the speed alone
// turns the circle into an ellipse.
constexpr float kSpring = 4.0f;       // a circling body goes round its home in π seconds
constexpr float kOrbitSpeed = 2.0f;   // at 1 m from it
constexpr int kSphereShape = 1, kGroundShape = 2, kWallShape = 3;

// Every kind of call the game makes (or callback it receives), in summary order.
enum Call {
  kWorlds, kUpdates,
  kForce, kTransform, kOverlap, kContact,
  kCollide, kPointDist, kColRay, kWorldRay, kAabb,
  kSetMatrix, kSetVelocity, kSetOmega, kFreeze, kUnfreeze, kAutoSleepOn, kAutoSleepOff,
  kAddForce, kSetForce, kAddTorque, kAddImpulse, kCreateBody, kDestroyBody,
  kCallKinds
};
// Indexed by Call, so a new kind needs its name at the same place here. The enum sets the size, so
// a forgotten name compiles and leaves a null pointer at the end.
constexpr const char* kCallNames[kCallKinds] = {
    "worlds", "updates",
    "force", "transform", "overlap", "contact",
    "collide", "pointdist", "colray", "worldray", "aabb",
    "set_matrix", "set_velocity", "set_omega", "freeze", "unfreeze", "autosleep_on", "autosleep_off",
    "add_force", "set_force", "add_torque", "add_impulse", "create_body", "destroy_body"};

// Atomic because the main thread, the helper and Newton's threads all count. Relaxed order is
// enough, as the counters are plain totals that guard no other data.
std::atomic<std::uint64_t> g_calls[kCallKinds];

void Count(Call kind) { g_calls[kind].fetch_add(1, std::memory_order_relaxed); }

enum class Kind { kGround, kWall, kPillar, kCircling, kAwakeProp, kRestingProp, kFrozenProp, kGhost };

bool IsStatic(Kind kind) { return kind == Kind::kGround || kind == Kind::kWall || kind == Kind::kPillar; }

// A body as the game keeps it: its Newton body's user data.
struct GameBody {
  NewtonBody* body = nullptr;
  Kind kind = Kind::kGround;
  // The point a circling body is pulled towards. MakeBody sets it to the starting position;
  // MakeWorld then moves it for the circling kind.
  float home[3] = {};
  float matrix[16] = {};  // where the last transform callback put it
};

constexpr int kCircling = 4, kAwakeProps = 2, kRestingProps = 3, kFrozenProps = 2;
// 3 + 4 + 2 + 3 + 2 = 14, the 3 being ground, wall and pillar. AddBody takes the next slot each
// time, so MakeWorld must add no more than this.
constexpr int kLastingBodies = 3 + kCircling + kAwakeProps + kRestingProps + kFrozenProps;

// Newton keeps the addresses of the GameBody records inside as user data, so a PhysicsWorld must
// not be copied or moved while its bodies live.
struct PhysicsWorld {
  NewtonWorld* world = nullptr;
  NewtonCollision* sphere = nullptr;
  NewtonCollision* ground = nullptr;
  NewtonCollision* wall = nullptr;
  std::array<GameBody, kLastingBodies> bodies;
  int count = 0;
  GameBody ghost;  // made again in every tick
};

// What the game saw after its last update.
struct Population {
  int bodies = 0, statics = 0, dynamics = 0, frozen = 0, sleeping = 0, autoSleepOff = 0, constraints = 0, threads = 0;
};

NewtonLibrary g_newton;
bool g_loaded = false;
int g_version = -1;
// The update function's first bytes as they were at load, compared once before the first world is
// made.
unsigned char g_updateBytes[16] = {};
int g_hookedAtWorld = -1;  // -1: no world made
PhysicsWorld* g_world = nullptr;
float g_step = 0;          // what the update in progress was passed
Population g_population;
const char g_materialToken[] = "material pair";  // the material pair's user data

const NewtonLibrary& N() { return g_newton; }

void Bad() { CurrentRun().counters.badArguments.fetch_add(1, std::memory_order_relaxed); }

// Compares bits, not nearness: a callback must receive the very float the update was given.
bool SameStep(float step) { return std::memcmp(&step, &g_step, sizeof step) == 0; }
bool ValidThread(int index) { return index >= 0 && index < standin_newton::kMaxThreads; }

// Matrices hold the position in elements 12 to 14, which the rest of the code reads directly.
void Translation(float* matrix, float x, float y, float z) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(matrix, kIdentity, sizeof kIdentity);
  matrix[12] = x, matrix[13] = y, matrix[14] = z;
}

// ---------------------------------------------------------------- the world

GameBody& MakeBody(PhysicsWorld& w, GameBody& record, Kind kind, const NewtonCollision* shape, float x, float y,
                   float z) {
  float matrix[16];
  Translation(matrix, x, y, z);
  // Clears whatever the record held, including its body pointer, so a body still in use must be
  // destroyed before its record is passed in.
  record = GameBody{};
  record.kind = kind;
  record.home[0] = x, record.home[1] = y, record.home[2] = z;
  std::memcpy(record.matrix, matrix, sizeof matrix);
  Count(kCreateBody);
  record.body = N().createBody(w.world, shape, matrix);
  N().bodySetUserData(record.body, &record);
  // Static kinds get neither mass nor callbacks, so this code asks for force and transform calls
  // only for the other kinds.
  if (!IsStatic(kind)) {
    // A solid sphere has 2/5 of mass times radius squared: 0.4 * 1 * 0.25 = 0.1 for the 0.5 m
    // sphere.
    const float inertia = kMass * 0.1f;
    N().bodySetMassMatrix(record.body, kMass, inertia, inertia, inertia);
    N().bodySetForceAndTorqueCallback(record.body, game_ForceAndTorqueCallback);
    N().bodySetTransformCallback(record.body, game_TransformCallback);
  }
  return record;
}

GameBody& AddBody(PhysicsWorld& w, Kind kind, const NewtonCollision* shape, float x, float y, float z) {
  return MakeBody(w, w.bodies[w.count++], kind, shape, x, y, z);
}

// Counts from 0 in the order the bodies were added; nth drops only on a body of the right kind,
// because && stops before it otherwise. Returns null when there are too few, and callers that
// dereference at once rely on what MakeWorld added. The ghost is not searched.
GameBody* FindBody(PhysicsWorld& w, Kind kind, int nth = 0) {
  for (int i = 0; i < w.count; ++i)
    if (w.bodies[i].kind == kind && nth-- == 0) return &w.bodies[i];
  return nullptr;
}

void SetFreeze(const GameBody& body, int state) {
  Count(state ? kFreeze : kUnfreeze);
  N().bodySetFreezeState(body.body, state);
}

void SetAutoSleep(const GameBody& body, int state) {
  Count(state ? kAutoSleepOn : kAutoSleepOff);
  N().bodySetAutoSleep(body.body, state);
}

PhysicsWorld* MakeWorld(const Options& options) {
  auto* w = new PhysicsWorld;
  w->world = N().create();
  Count(kWorlds);
  // Zero or less makes no call, leaving the thread count to Newton.
  if (options.newtonThreads > 0) N().setThreadsCount(w->world, options.newtonThreads);
  N().setSolverModel(w->world, kSolverModel);
  N().setFrictionModel(w->world, kFrictionModel);
  N().setPlatformArchitecture(w->world, kPlatform);
  // No body is given another material group, so the default group paired with itself covers every
  // pair in the world.
  const int group = N().materialGetDefaultGroupID(w->world);
  N().materialSetCollisionCallback(w->world, group, group, const_cast<char*>(g_materialToken),
                                   game_AabbOverlapCallback, game_ContactProcessCallback);
  w->sphere = N().createSphere(w->world, 0.5f, 0.5f, 0.5f, kSphereShape, nullptr);
  w->ground = N().createBox(w->world, 200, 10, 200, kGroundShape, nullptr);
  w->wall = N().createBox(w->world, 1, 10, 20, kWallShape, nullptr);

  AddBody(*w, Kind::kGround, w->ground, 0, -5, 0);  // its top at y = 0
  AddBody(*w, Kind::kWall, w->wall, 60, 5, 0);
  SetFreeze(AddBody(*w, Kind::kPillar, w->wall, -60, 5, 0), 1);
  // Spheres 0.4 m up rest 0.1 m into the ground: each touches it, and nothing else.
  for (int i = 0; i < kCircling; ++i) {
    // The low bit of i picks the side in x and the next bit the side in z: 0 to 3 give (-10, -10),
    // (10, -10), (-10, 10) and (10, 10).
    const float x = i % 2 ? 10.0f : -10.0f, z = i / 2 ? 10.0f : -10.0f;
    GameBody& body = AddBody(*w, Kind::kCircling, w->sphere, x + 1, 0.4f, z);
    // The body was placed 1 m beyond this point in x, and MakeBody took that place as its home.
    // Moving the home back gives the orbit its radius; the velocity along z is at right angles to
    // it.
    body.home[0] = x;
    const float velocity[3] = {0, 0, kOrbitSpeed};
    Count(kSetVelocity);
    N().bodySetVelocity(body.body, velocity);
  }
  for (int i = 0; i < kAwakeProps; ++i)
    SetAutoSleep(AddBody(*w, Kind::kAwakeProp, w->sphere, -30.0f + 60 * i, 0.4f, 30), 0);
  for (int i = 0; i < kRestingProps; ++i) AddBody(*w, Kind::kRestingProp, w->sphere, -10.0f + 10 * i, 0.4f, -30);
  for (int i = 0; i < kFrozenProps; ++i)
    SetFreeze(AddBody(*w, Kind::kFrozenProp, w->sphere, -20.0f + 40 * i, 0.4f, 40), 1);
  return w;
}

void DestroyWorld(PhysicsWorld* w) {
  // Bodies go one at a time before their world, so that each one is counted as destroyed.
  for (int i = 0; i < w->count; ++i) {
    Count(kDestroyBody);
    N().destroyBody(w->world, w->bodies[i].body);
  }
  // Null when the world never ran a tick, as when it is replaced while loading.
  if (w->ghost.body) {
    Count(kDestroyBody);
    N().destroyBody(w->world, w->ghost.body);
  }
  N().destroy(w->world);
  delete w;
}

// Sees a change within the function's first 16 bytes, such as a jump written over its start, but
// nothing further in.
bool CodeChanged(const void* code, const unsigned char* noted) {
  return std::memcmp(code, noted, sizeof g_updateBytes) != 0;
}

// ---------------------------------------------------------------- per tick

float CountRayHit(const NewtonBody*, const float*, int, void* hits, float) {
  *static_cast<int*>(hits) += 1;
  return 1.0f;  // go on to the end of the ray
}

void CountBody(const NewtonBody*, void* bodies) { *static_cast<int*>(bodies) += 1; }

void WorldRay(const PhysicsWorld& w, const float* from, const float* to) {
  int hits = 0;
  Count(kWorldRay);
  N().worldRayCast(w.world, from, to, CountRayHit, &hits, nullptr);
}

void Impulse(const GameBody& body) {
  // This export may be absent from the loaded library; then nothing is called or counted.
  if (!N().bodyAddImpulse) return;
  // A zero impulse at the body's position, as last reported by the transform callback: the call is
  // made without altering the motion.
  const float none[3] = {};
  Count(kAddImpulse);
  N().bodyAddImpulse(body.body, none, body.matrix + 12);
}

// The changes and queries of the main thread, before the update.
void MainThreadTick(PhysicsWorld& w) {
  // The old ghost must go first, since MakeBody clears the record and with it the only pointer to
  // the body.
  if (w.ghost.body) {
    Count(kDestroyBody);
    N().destroyBody(w.world, w.ghost.body);
  }
  MakeBody(w, w.ghost, Kind::kGhost, w.sphere, 0, 0.4f, 0);

  // Each of the four circling bodies takes a different change. The first two get back the matrix
  // and velocity just read, so their orbits go on undisturbed; the matrix is used again for the
  // collision query below.
  GameBody& first = *FindBody(w, Kind::kCircling, 0);
  float matrix[16];
  N().bodyGetMatrix(first.body, matrix);
  Count(kSetMatrix);
  N().bodySetMatrix(first.body, matrix);
  GameBody& second = *FindBody(w, Kind::kCircling, 1);
  float velocity[3];
  N().bodyGetVelocity(second.body, velocity);
  Count(kSetVelocity);
  N().bodySetVelocity(second.body, velocity);
  const float spin[3] = {0, 0.5f, 0};
  Count(kSetOmega);
  N().bodySetOmega(FindBody(w, Kind::kCircling, 2)->body, spin);
  Impulse(*FindBody(w, Kind::kCircling, 3));
  const GameBody& frozen = *FindBody(w, Kind::kFrozenProp);
  // This pair and the auto-sleep pair below end in the state they began with, so both directions
  // are counted in every tick while the bodies keep their roles.
  SetFreeze(frozen, 0);
  SetFreeze(frozen, 1);
  const GameBody& awake = *FindBody(w, Kind::kAwakeProp);
  SetAutoSleep(awake, 1);
  SetAutoSleep(awake, 0);

  const float from[3] = {-100, 0.4f, 10}, to[3] = {100, 0.4f, 10};
  WorldRay(w, from, to);
  // Reaches past the circling bodies' farthest edge, 10 + 1 + 0.5 = 11.5 m, but not to the props
  // at z = 30, -30 and 40.
  const float low[3] = {-15, -1, -15}, high[3] = {15, 2, 15};
  int visited = 0;
  Count(kAabb);
  N().worldForEachBodyInAABBDo(w.world, low, high, CountBody, &visited);
  const float groundMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -5, 0, 1};
  // Room for one contact, which is the limit passed to collisionCollide; a higher limit needs
  // larger arrays.
  float points[3], normals[3], depth = 0;
  Count(kCollide);
  N().collisionCollide(w.world, 1, w.sphere, matrix, w.ground, groundMatrix, points, normals, &depth, 0);
}

// The helper thread's share, while the main thread waits for it.
void HelperTick(PhysicsWorld& w) {
  const float from[3] = {10, 0.4f, -100}, to[3] = {10, 0.4f, 100};
  WorldRay(w, from, to);
  // Given in the sphere's own space: the ray runs through its centre and meets the surface at x =
  // -0.5.
  const float p0[3] = {-2, 0, 0}, p1[3] = {2, 0, 0};
  float normal[3];
  int attribute = 0;
  Count(kColRay);
  N().collisionRayCast(w.sphere, p0, p1, normal, &attribute);
  // The ghost was just remade at (0, 0.4, 0), so this point is 3 m from its centre and 2.5 m from
  // its surface.
  const float point[3] = {3, 0.4f, 0};
  float contact[3];
  Count(kPointDist);
  N().collisionPointDistance(w.world, point, w.sphere, w.ghost.matrix, contact, normal, -1);
  Impulse(*FindBody(w, Kind::kCircling, 3));
}

// The helper sleeps between ticks; the main thread yields until its share is done.
HANDLE g_helperGo = nullptr;
HANDLE g_helperThread = nullptr;
std::atomic<bool> g_helperStop{false};
std::atomic<std::uint64_t> g_helperHanded{0};
std::atomic<std::uint64_t> g_helperDone{0};

// The event only wakes the thread; the two counters say how much is owed, so signals that merge
// into one lose no work. Stop is tested straight after waking, before any share is taken.
DWORD WINAPI HelperMain(void*) {
  for (;;) {
    WaitForSingleObject(g_helperGo, INFINITE);
    if (g_helperStop.load()) return 0;
    while (g_helperDone.load() < g_helperHanded.load()) {
      HelperTick(*g_world);
      g_helperDone.fetch_add(1);
    }
  }
}

void RunOnHelper() {
  if (!g_helperThread) {
    g_helperGo = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_helperThread = CreateThread(nullptr, 0, HelperMain, nullptr, 0, nullptr);
  }
  // The count goes up before the signal, or the helper could wake, find nothing owed and sleep
  // again. fetch_add returns the old value, hence the + 1: the first call waits for g_helperDone
  // to reach 1. While this thread waits, the helper has the world to itself without a lock.
  const std::uint64_t handed = g_helperHanded.fetch_add(1) + 1;
  SetEvent(g_helperGo);
  while (g_helperDone.load() < handed) SwitchToThread();
}

Population Census(const PhysicsWorld& w) {
  Population p;
  const auto note = [&p](const GameBody& body) {
    p.bodies += 1;
    // Statics leave early, so the frozen pillar is not among the frozen. A world that has ticked
    // gives 15 bodies: 3 static and 12 dynamic, the ghost included.
    if (IsStatic(body.kind)) {
      p.statics += 1;
      return;
    }
    p.dynamics += 1;
    p.frozen += N().bodyGetFreezeState(body.body) ? 1 : 0;
    p.sleeping += N().bodyGetSleepState(body.body) ? 1 : 0;
    p.autoSleepOff += N().bodyGetAutoSleep(body.body) ? 0 : 1;
  };
  for (int i = 0; i < w.count; ++i) note(w.bodies[i]);
  if (w.ghost.body) note(w.ghost);
  p.constraints = N().worldGetConstraintCount(w.world);
  p.threads = N().getThreadsCount(w.world);
  return p;
}

float PhysicsStep(const Engine& engine, const Options& options) {
  // The option wins, then the engine timer's rate, then 60 per second when there is no timer or
  // its rate is not positive.
  if (options.newtonStep > 0) return static_cast<float>(options.newtonStep);
  const int rate = engine.timer != nullptr && engine.timer->rate > 0 ? engine.timer->rate : 60;
  return 1.0f / static_cast<float>(rate);
}

}  // namespace

void LoadNewton(const Options& options) {
  if (!options.newton) return;
  wchar_t exePath[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, exePath, MAX_PATH);
  std::wstring folder(exePath, length);
  // Keeps the trailing separator. With no separator at all, npos + 1 wraps to 0 and the folder is
  // empty.
  folder.resize(folder.find_last_of(L"\\/") + 1);
  std::string error;
  // A failure leaves g_loaded false, and the run goes on with the physics steps skipped.
  if (!LoadNewtonLibrary(folder, options.newtonVersion, g_newton, error)) {
    std::fprintf(stderr, "amnesiathebunker: %s; no physics\n", error.c_str());
    return;
  }
  g_loaded = true;
  g_version = N().worldGetVersion();
  // Has to happen before anything can patch the function, or the later comparison would take the
  // patched bytes as the original.
  std::memcpy(g_updateBytes, reinterpret_cast<const void*>(N().update), sizeof g_updateBytes);
  game_newton_body_get_user_data = N().bodyGetUserData;
}

const NewtonLibrary* LoadedNewton() { return g_loaded ? &g_newton : nullptr; }

void StepPhysics(const Engine& engine, std::uint64_t tick, bool loading) {
  const Options& options = CurrentRun().options;
  if (g_loaded) {
    // The world is made even during a load. The option counts ticks from 1, so 100 replaces the
    // world at tick 99; a value of 1 at tick 0 makes just the first world, as this branch is taken
    // instead.
    if (!g_world) {
      g_hookedAtWorld = CodeChanged(reinterpret_cast<const void*>(N().update), g_updateBytes) ? 1 : 0;
      g_world = MakeWorld(options);
    } else if (options.newtonNewWorld > 0 && tick + 1 == static_cast<std::uint64_t>(options.newtonNewWorld)) {
      // The new world first, so that it never takes the old one's address.
      PhysicsWorld* next = MakeWorld(options);
      DestroyWorld(g_world);
      g_world = next;
    }
    if (!loading) {
      MainThreadTick(*g_world);
      RunOnHelper();
    }
  }
  {
    // The zone is entered on every call, also while loading or without Newton, and takes in the
    // synthetic work.
    TruthZone update(zone::kNewtonUpdate);
    if (g_loaded && !loading) {
      // Set before the update starts, because callbacks on Newton's threads compare their step
      // with it.
      g_step = PhysicsStep(engine, options);
      Count(kUpdates);
      N().update(g_world->world, g_step);
    }
    DoSyntheticWork(options.workMicros);
  }
  if (g_loaded && !loading) g_population = Census(*g_world);
}

void StopPhysics() {
  if (!g_helperThread) return;
  // The flag must be set before the signal, or the helper could wake, miss it and wait for ever,
  // and the join below would never return.
  g_helperStop.store(true);
  SetEvent(g_helperGo);
  WaitForSingleObject(g_helperThread, INFINITE);
  CloseHandle(g_helperThread);
  g_helperThread = nullptr;
}

void PrintPhysicsSummary() {
  std::printf("standin: newton_loaded=%d", g_loaded ? 1 : 0);
  if (!g_loaded) {
    std::printf("\n");
    return;
  }
  std::printf(" newton_version=%d newton_hooked_at_world=%d newton_step=%.6f", g_version, g_hookedAtWorld,
              static_cast<double>(g_step));
  for (int kind = 0; kind < kCallKinds; ++kind)
    std::printf(" newton_%s=%llu", kCallNames[kind], static_cast<unsigned long long>(g_calls[kind].load()));
  const Population& p = g_population;
  std::printf(
      " newton_bodies=%d newton_static=%d newton_dynamic=%d newton_frozen=%d newton_sleeping=%d "
      "newton_autosleep_off_bodies=%d newton_constraints=%d newton_threads=%d",
      p.bodies, p.statics, p.dynamics, p.frozen, p.sleeping, p.autoSleepOff, p.constraints, p.threads);
  // Newton's own record of what reached it, printed beside the game's counts so the two can be
  // compared.
  ReceivedLog received;
  N().readReceived(&received);
  std::string sets, byThreads;
  // Thread counts in the order they were set, so 2 and then 4 prints as 2>4. The second bound
  // keeps the index inside the array of kept values.
  for (int i = 0; i < received.threadSets && i < standin_newton::kMaxThreadSets; ++i)
    sets += (i ? ">" : "") + std::to_string(received.threadSetValues[i]);
  // The index is a number of threads, not a thread's index, so kMaxThreads itself is included.
  for (int n = 0; n <= standin_newton::kMaxThreads; ++n) {
    if (!received.updatesByThreads[n]) continue;
    if (!byThreads.empty()) byThreads += ",";
    byThreads += std::to_string(n) + ":" + std::to_string(received.updatesByThreads[n]);
  }
  std::printf(
      " newton_thread_sets=%s newton_updates_by_threads=%s newton_solver=%d newton_friction=%d newton_platform=%d "
      "newton_max_thread_index=%d\n",
      sets.empty() ? "none" : sets.c_str(), byThreads.empty() ? "none" : byThreads.c_str(), received.solver,
      received.friction, received.platform, received.maxThreadIndex);
}

}  // namespace standin

using namespace standin;

// What TransformCallback calls through until Newton.dll is bound.
namespace {
// Until LoadNewton swaps in the real function, a lookup gives null, which the transform callback
// counts as a bad argument.
void* NoUserData(const NewtonBody*) { return nullptr; }
}  // namespace
extern "C" {
void* (*game_newton_body_get_user_data)(const NewtonBody*) = NoUserData;
}

// TransformCallback (RVA 0x739D90) after its call for the user data.
extern "C" void game_TransformCallbackAt(void* object, const float* matrix) {
  Count(kTransform);
  auto* body = static_cast<GameBody*>(object);
  if (!body || !matrix) return Bad();
  std::memcpy(body->matrix, matrix, sizeof body->matrix);
}

// ForceAndTorqueCallback (RVA 0x739FE0): a circling body is pulled towards
// its home (gravity and the ground's support cancel); the others get none.
extern "C" void game_ForceAndTorqueCallbackAt(const NewtonBody* body, float timestep, int threadIndex) {
  Count(kForce);
  auto* object = static_cast<GameBody*>(N().bodyGetUserData(body));
  // A mismatch is only counted; as long as there is a user data record, the forces are still
  // applied.
  if (!object || object->body != body || !SameStep(timestep) || !ValidThread(threadIndex)) Bad();
  if (!object) return;
  float matrix[16];
  N().bodyGetMatrix(body, matrix);
  if (object->kind == Kind::kCircling) {
    // At 1 m from home the pull is 4 N, just what a 1 kg body at 2 m/s needs to circle (4 / 1).
    // bodySetForce replaces the force and bodyAddForce adds to it, so the support must come
    // second.
    const float pull[3] = {-kMass * kSpring * (matrix[12] - object->home[0]), -kMass * kGravity,
                           -kMass * kSpring * (matrix[14] - object->home[2])};
    const float support[3] = {0, kMass * kGravity, 0}, torque[3] = {};
    Count(kSetForce);
    N().bodySetForce(body, pull);
    Count(kAddForce);
    N().bodyAddForce(body, support);
    Count(kAddTorque);
    N().bodyAddTorque(body, torque);
    return;
  }
  const float none[3] = {};
  // These bodies get no gravity either, so nothing presses them further into the ground.
  Count(kSetForce);
  N().bodySetForce(body, none);
  if (object->kind == Kind::kGhost) {
    // How far is the ground's centre from the ghost, asked on Newton's thread.
    const float point[3] = {0, 0, 0};
    float contact[3], normal[3];
    Count(kPointDist);
    N().collisionPointDistance(g_world->world, point, g_world->sphere, matrix, contact, normal, threadIndex);
  }
}

// ContactProcessCallback (RVA 0x73AAA0): the pair's shapes collided again at
// their bodies' matrices, on Newton's thread.
extern "C" void game_ContactProcessCallbackAt(const NewtonJoint* contact, float timestep, int threadIndex) {
  Count(kContact);
  NewtonBody* body0 = N().jointGetBody0(contact);
  NewtonBody* body1 = N().jointGetBody1(contact);
  // Unlike the force callback, this one stops at a bad argument, before the shapes are collided.
  if (!body0 || !body1 || !SameStep(timestep) || !ValidThread(threadIndex)) return Bad();
  float matrix0[16], matrix1[16], points[3], normals[3], depth = 0;
  N().bodyGetMatrix(body0, matrix0);
  N().bodyGetMatrix(body1, matrix1);
  Count(kCollide);
  N().collisionCollide(g_world->world, 1, N().bodyGetCollision(body0), matrix0, N().bodyGetCollision(body1), matrix1,
                       points, normals, &depth, threadIndex);
}

// AabbOverlapCallback (RVA 0x73AFA0): every pair makes contacts but the ghost's.
extern "C" int game_AabbOverlapCallbackAt(const NewtonMaterial* material, const NewtonBody* body0,
                                          const NewtonBody* body1, int threadIndex) {
  Count(kOverlap);
  const auto* object0 = static_cast<const GameBody*>(N().bodyGetUserData(body0));
  const auto* object1 = static_cast<const GameBody*>(N().bodyGetUserData(body1));
  const void* pair = N().materialGetMaterialPairUserData(material);
  // The token is recognised by its address, not its text. A bad argument is counted, yet the pair
  // still gets an answer, so the ghost test below has to allow for null records.
  if (pair != static_cast<const void*>(g_materialToken) || !object0 || !object1 || !ValidThread(threadIndex)) Bad();
  const bool ghost = (object0 && object0->kind == Kind::kGhost) || (object1 && object1->kind == Kind::kGhost);
  return ghost ? 0 : 1;
}
