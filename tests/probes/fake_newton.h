/*
 * Lets a test stand in for the physics engine: the test owns plain world and body structs, and the
 * exports take their addresses as opaque Newton pointers and cast them back. Calls that configure
 * or step a world leave their traces in its FakeNewtonWorld. Collision queries, body setters,
 * creation and destruction write instead to one FakeNewtonCalls record inside the DLL, reached
 * through FakeNewtonLastCalls. That record is shared by every world and is not cleared by the
 * exports, so its counts run on for as long as the DLL stays loaded.
 */
#pragma once
// A tiny Newton.dll for the probe's Windows test: the exports the probe hooks
// and reads, with Newton 2.36's signatures, over plain data the test owns. It
// records what reached it, so the test sees what the wrappers passed on.
// NewtonBodyAddImpulse is left out: the probe must warn and go on without it.
#include <cstdint>

#ifdef FAKE_NEWTON_BUILD
// C linkage keeps the exported names undecorated on x64, so they can be found by the plain names
// that a real Newton.dll uses.
#define FAKE_NEWTON_API extern "C" __declspec(dllexport)
#else
#define FAKE_NEWTON_API extern "C" __declspec(dllimport)
#endif

// Declared but not defined, so a caller cannot look inside and needs a cast to pass one of the
// structs below.
struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;

// Belongs to the test; the exports only read it, even those that are named as setters.
struct FakeNewtonBody {
  float mass;
  int frozen;
  int sleeping;
  int autoSleep;
  // Null ends the list. The bodies must stay alive while it is walked.
  FakeNewtonBody* next;
};

struct FakeNewtonWorld {
  int threads;
  int solver;
  int friction;
  int platform;
  int threadCalls[16];  // counts passed to NewtonSetThreadsCount, in order
  // Stops at 16, the size of the array above. Later calls still change threads but are no longer
  // listed.
  int threadCallCount;
  // May be null, and then NewtonUpdate leaves clockReading as it was.
  unsigned (*clock)();
  // Goes up with every NewtonSetPerformanceClock call, also one that sets the same clock or null.
  int clockSets;
  unsigned clockReading;  // what the clock gave at the last update
  float lastStep;
  int updates;
  FakeNewtonBody* firstBody;
  // Set apart from the list: no export counts the bodies, so the test must keep the two in step.
  int bodyCount;
};

// What the other exports last received.
struct FakeNewtonCalls {
  int collideThreadIndex;
  int pointDistanceThreadIndex;
  // Shared by the ray cast, the world ray cast and the box query, so it shows the latest of the
  // three.
  const float* rayP0;
  int vectorCalls;  // matrix, velocity, omega, force, torque
  // Written by both the freeze and the auto-sleep setter, so it does not tell which of them came
  // last.
  int lastState;
  // The caller's pointer itself, not a copy of the values. It shows that the same pointer was
  // passed on, but must not be read once the caller's array is gone.
  const float* lastVector;
  int created;
  int destroyed;
};

// Points to the live record, so later calls show through a pointer fetched earlier.
FAKE_NEWTON_API FakeNewtonCalls* FakeNewtonLastCalls();

FAKE_NEWTON_API int NewtonWorldGetVersion();
FAKE_NEWTON_API void NewtonUpdate(const NewtonWorld* world, float timestep);
FAKE_NEWTON_API void NewtonSetThreadsCount(const NewtonWorld* world, int threads);
FAKE_NEWTON_API int NewtonGetThreadsCount(const NewtonWorld* world);
FAKE_NEWTON_API void NewtonSetSolverModel(const NewtonWorld* world, int model);
FAKE_NEWTON_API void NewtonSetFrictionModel(const NewtonWorld* world, int model);
FAKE_NEWTON_API void NewtonSetPlatformArchitecture(const NewtonWorld* world, int mode);
FAKE_NEWTON_API void NewtonSetPerformanceClock(const NewtonWorld* world, unsigned (*clock)());
FAKE_NEWTON_API unsigned NewtonReadPerformanceTicks(const NewtonWorld* world, unsigned entry);
FAKE_NEWTON_API unsigned NewtonReadThreadPerformanceTicks(const NewtonWorld* world, unsigned threadIndex);
FAKE_NEWTON_API int NewtonWorldGetBodyCount(const NewtonWorld* world);
FAKE_NEWTON_API int NewtonWorldGetConstraintCount(const NewtonWorld* world);
FAKE_NEWTON_API NewtonBody* NewtonWorldGetFirstBody(const NewtonWorld* world);
FAKE_NEWTON_API NewtonBody* NewtonWorldGetNextBody(const NewtonWorld* world, const NewtonBody* body);
FAKE_NEWTON_API int NewtonBodyGetFreezeState(const NewtonBody* body);
FAKE_NEWTON_API int NewtonBodyGetSleepState(const NewtonBody* body);
FAKE_NEWTON_API int NewtonBodyGetAutoSleep(const NewtonBody* body);
FAKE_NEWTON_API void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* ixx, float* iyy, float* izz);

FAKE_NEWTON_API int NewtonCollisionCollide(const NewtonWorld* world, int maxSize, const NewtonCollision* collisionA,
                                           const float* matrixA, const NewtonCollision* collisionB,
                                           const float* matrixB, float* contacts, float* normals, float* penetration,
                                           int threadIndex);
FAKE_NEWTON_API int NewtonCollisionPointDistance(const NewtonWorld* world, const float* point,
                                                 const NewtonCollision* collision, const float* matrix, float* contact,
                                                 float* normal, int threadIndex);
FAKE_NEWTON_API float NewtonCollisionRayCast(const NewtonCollision* collision, const float* p0, const float* p1,
                                             float* normal, int* attribute);
FAKE_NEWTON_API void NewtonWorldRayCast(const NewtonWorld* world, const float* p0, const float* p1, void* filter,
                                        void* userData, void* prefilter);
FAKE_NEWTON_API void NewtonWorldForEachBodyInAABBDo(const NewtonWorld* world, const float* p0, const float* p1,
                                                    void* callback, void* userData);
FAKE_NEWTON_API void NewtonBodySetMatrix(const NewtonBody* body, const float* matrix);
FAKE_NEWTON_API void NewtonBodySetVelocity(const NewtonBody* body, const float* velocity);
FAKE_NEWTON_API void NewtonBodySetOmega(const NewtonBody* body, const float* omega);
FAKE_NEWTON_API void NewtonBodySetFreezeState(const NewtonBody* body, int state);
FAKE_NEWTON_API void NewtonBodySetAutoSleep(const NewtonBody* body, int state);
FAKE_NEWTON_API void NewtonBodyAddForce(const NewtonBody* body, const float* force);
FAKE_NEWTON_API void NewtonBodySetForce(const NewtonBody* body, const float* force);
FAKE_NEWTON_API void NewtonBodyAddTorque(const NewtonBody* body, const float* torque);
FAKE_NEWTON_API NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision,
                                             const float* matrix);
FAKE_NEWTON_API void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body);
