#pragma once
// Newton.dll's C interface (version 236) as far as the Newton probe uses it:
// the opaque handles and the signatures of the exports it hooks or calls and of
// the game's physics callbacks. Newton is built with 32-bit floats (dFloat).
#include <cstdint>

namespace tamrisk {

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;
struct NewtonMaterial;
struct NewtonJoint;

namespace newton_api {

// Read-only exports, only called.
using WorldGetVersion = int (*)();
using GetThreadsCount = int (*)(const NewtonWorld* world);
using TicksCountCallback = unsigned (*)();
using SetPerformanceClock = void (*)(const NewtonWorld* world, TicksCountCallback clock);
using ReadPerformanceTicks = unsigned (*)(const NewtonWorld* world, unsigned entry);
using ReadThreadPerformanceTicks = unsigned (*)(const NewtonWorld* world, unsigned threadIndex);
using WorldGetBodyCount = int (*)(const NewtonWorld* world);
using WorldGetConstraintCount = int (*)(const NewtonWorld* world);
using WorldGetFirstBody = NewtonBody* (*)(const NewtonWorld* world);
using WorldGetNextBody = NewtonBody* (*)(const NewtonWorld* world, const NewtonBody* body);
using BodyGetFreezeState = int (*)(const NewtonBody* body);
using BodyGetSleepState = int (*)(const NewtonBody* body);
using BodyGetAutoSleep = int (*)(const NewtonBody* body);
using BodyGetMassMatrix = void (*)(const NewtonBody* body, float* mass, float* ixx, float* iyy, float* izz);

// Hooked exports, timed.
using Update = void (*)(const NewtonWorld* world, float timestep);
using CollisionCollide = int (*)(const NewtonWorld* world, int maxSize, const NewtonCollision* collisionA,
                                 const float* matrixA, const NewtonCollision* collisionB, const float* matrixB,
                                 float* contacts, float* normals, float* penetration, int threadIndex);
using CollisionPointDistance = int (*)(const NewtonWorld* world, const float* point, const NewtonCollision* collision,
                                       const float* matrix, float* contact, float* normal, int threadIndex);
using CollisionRayCast = float (*)(const NewtonCollision* collision, const float* p0, const float* p1, float* normal,
                                   int* attribute);
using RayFilter = float (*)(const NewtonBody* body, const float* normal, int collisionId, void* userData,
                            float intersectParam);
using RayPrefilter = unsigned (*)(const NewtonBody* body, const NewtonCollision* collision, void* userData);
using WorldRayCast = void (*)(const NewtonWorld* world, const float* p0, const float* p1, RayFilter filter,
                              void* userData, RayPrefilter prefilter);
using BodyIterator = void (*)(const NewtonBody* body, void* userData);
using WorldForEachBodyInAabbDo = void (*)(const NewtonWorld* world, const float* p0, const float* p1,
                                          BodyIterator callback, void* userData);

// Hooked exports, counted.
using BodySetVector = void (*)(const NewtonBody* body, const float* value);  // matrix, velocity, omega, force, torque
using BodySetState = void (*)(const NewtonBody* body, int state);            // freeze state, auto-sleep
using BodyAddImpulse = void (*)(const NewtonBody* body, const float* pointDeltaVeloc, const float* pointPosit);
using CreateBody = NewtonBody* (*)(const NewtonWorld* world, const NewtonCollision* collision, const float* matrix);
using DestroyBody = void (*)(const NewtonWorld* world, const NewtonBody* body);

// Hooked exports, setters: threads count, solver model, friction model, platform architecture.
using WorldSetValue = void (*)(const NewtonWorld* world, int value);

// The game's callbacks.
using ApplyForceAndTorque = void (*)(const NewtonBody* body, float timestep, int threadIndex);
using SetTransform = void (*)(const NewtonBody* body, const float* matrix, int threadIndex);
using OnAabbOverlap = int (*)(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1,
                              int threadIndex);
using ContactsProcess = void (*)(const NewtonJoint* contact, float timestep, int threadIndex);

}  // namespace newton_api

// The read-only exports the probe calls, each null when Newton.dll lacks it,
// and the unwrapped NewtonSetThreadsCount for the per-update thread change.
struct NewtonReadApi {
  newton_api::GetThreadsCount getThreadsCount = nullptr;
  newton_api::SetPerformanceClock setPerformanceClock = nullptr;
  newton_api::ReadPerformanceTicks readPerformanceTicks = nullptr;
  newton_api::ReadThreadPerformanceTicks readThreadPerformanceTicks = nullptr;
  newton_api::WorldGetBodyCount getBodyCount = nullptr;
  newton_api::WorldGetConstraintCount getConstraintCount = nullptr;
  newton_api::WorldGetFirstBody getFirstBody = nullptr;
  newton_api::WorldGetNextBody getNextBody = nullptr;
  newton_api::BodyGetFreezeState getFreezeState = nullptr;
  newton_api::BodyGetSleepState getSleepState = nullptr;
  newton_api::BodyGetAutoSleep getAutoSleep = nullptr;
  newton_api::BodyGetMassMatrix getMassMatrix = nullptr;
  newton_api::WorldSetValue setThreadsCount = nullptr;  // the original, never the probe's wrapper
};

}  // namespace tamrisk
