#pragma once
// The part of Newton 2.36's C interface that the stand-in Newton.dll exports
// and the game calls: opaque handles, the callback types and one function
// type per export (the game looks every export up by name).
#include <cstdint>

extern "C" {

struct NewtonWorld;
struct NewtonBody;
struct NewtonCollision;
struct NewtonMaterial;
struct NewtonJoint;

typedef unsigned (*NewtonGetTicksCountCallback)();
typedef void (*NewtonApplyForceAndTorque)(const NewtonBody* body, float timestep, int threadIndex);
typedef void (*NewtonSetTransform)(const NewtonBody* body, const float* matrix, int threadIndex);
typedef int (*NewtonOnAABBOverlap)(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1,
                                   int threadIndex);
typedef void (*NewtonContactsProcess)(const NewtonJoint* contact, float timestep, int threadIndex);
typedef void (*NewtonBodyIterator)(const NewtonBody* body, void* userData);
typedef float (*NewtonWorldRayFilterCallback)(const NewtonBody* body, const float* hitNormal, int collisionID,
                                              void* userData, float intersectParam);
typedef unsigned (*NewtonWorldRayPrefilterCallback)(const NewtonBody* body, const NewtonCollision* collision,
                                                    void* userData);

}  // extern "C"

namespace standin_newton {

// Exports the probe hooks.
using UpdateFn = void (*)(const NewtonWorld*, float);
using CollisionCollideFn = int (*)(const NewtonWorld*, int maxSize, const NewtonCollision* collisionA,
                                   const float* matrixA, const NewtonCollision* collisionB, const float* matrixB,
                                   float* contacts, float* normals, float* penetration, int threadIndex);
using CollisionPointDistanceFn = int (*)(const NewtonWorld*, const float* point, const NewtonCollision* collision,
                                         const float* matrix, float* contact, float* normal, int threadIndex);
using CollisionRayCastFn = float (*)(const NewtonCollision*, const float* p0, const float* p1, float* normal,
                                     int* attribute);
using WorldRayCastFn = void (*)(const NewtonWorld*, const float* p0, const float* p1, NewtonWorldRayFilterCallback,
                                void* userData, NewtonWorldRayPrefilterCallback);
using WorldForEachBodyInAABBDoFn = void (*)(const NewtonWorld*, const float* p0, const float* p1, NewtonBodyIterator,
                                            void* userData);
// SetMatrix, SetVelocity, SetOmega, AddForce, SetForce, AddTorque.
using BodyVectorFn = void (*)(const NewtonBody*, const float* vector);
using BodyStateFn = void (*)(const NewtonBody*, int state);            // SetFreezeState, SetAutoSleep
using BodyAddImpulseFn = void (*)(const NewtonBody*, const float* pointDeltaVeloc, const float* pointPosit);
using CreateBodyFn = NewtonBody* (*)(const NewtonWorld*, const NewtonCollision*, const float* matrix);
using DestroyBodyFn = void (*)(const NewtonWorld*, const NewtonBody*);
// SetThreadsCount, SetSolverModel, SetFrictionModel, SetPlatformArchitecture.
using WorldSetIntFn = void (*)(const NewtonWorld*, int value);

// Read-only exports.
using WorldGetVersionFn = int (*)();
using WorldGetIntFn = int (*)(const NewtonWorld*);  // GetThreadsCount, GetBodyCount, GetConstraintCount
using ReadPerformanceTicksFn = unsigned (*)(const NewtonWorld*, unsigned entry);
using SetPerformanceClockFn = void (*)(const NewtonWorld*, NewtonGetTicksCountCallback);
using WorldGetFirstBodyFn = NewtonBody* (*)(const NewtonWorld*);
using WorldGetNextBodyFn = NewtonBody* (*)(const NewtonWorld*, const NewtonBody*);
using BodyGetIntFn = int (*)(const NewtonBody*);  // GetFreezeState, GetSleepState, GetAutoSleep
using BodyGetMassMatrixFn = void (*)(const NewtonBody*, float* mass, float* ixx, float* iyy, float* izz);

// What else the game needs.
using CreateFn = NewtonWorld* (*)();
using DestroyFn = void (*)(const NewtonWorld*);
using CreateSphereFn = NewtonCollision* (*)(const NewtonWorld*, float radiusX, float radiusY, float radiusZ,
                                            int shapeID, const float* offsetMatrix);
using CreateBoxFn = NewtonCollision* (*)(const NewtonWorld*, float dx, float dy, float dz, int shapeID,
                                         const float* offsetMatrix);
using ReleaseCollisionFn = void (*)(const NewtonWorld*, const NewtonCollision*);
using BodySetMassMatrixFn = void (*)(const NewtonBody*, float mass, float ixx, float iyy, float izz);
using BodySetForceAndTorqueCallbackFn = void (*)(const NewtonBody*, NewtonApplyForceAndTorque);
using BodySetTransformCallbackFn = void (*)(const NewtonBody*, NewtonSetTransform);
using BodySetUserDataFn = void (*)(const NewtonBody*, void* userData);
using BodyGetUserDataFn = void* (*)(const NewtonBody*);
using BodyGetVectorFn = void (*)(const NewtonBody*, float* out);  // GetMatrix (16 floats), GetVelocity (3)
using BodyGetCollisionFn = NewtonCollision* (*)(const NewtonBody*);
using MaterialGetDefaultGroupIDFn = int (*)(const NewtonWorld*);
using MaterialSetCollisionCallbackFn = void (*)(const NewtonWorld*, int id0, int id1, void* userData,
                                                NewtonOnAABBOverlap, NewtonContactsProcess);
using MaterialGetMaterialPairUserDataFn = void* (*)(const NewtonMaterial*);
using JointGetBodyFn = NewtonBody* (*)(const NewtonJoint*);

// The stand-in's own export: what the DLL received and did, for the game's
// summary (never part of Newton's interface).
inline constexpr int kMaxThreadSets = 64;
inline constexpr int kMaxThreads = 64;
struct ReceivedLog {
  int threadSets = 0;                         // NewtonSetThreadsCount calls
  int threadSetValues[kMaxThreadSets] = {};   // what the first kMaxThreadSets of them asked for
  int solver = -2, friction = -2, platform = -2;  // the last values received (-2: never)
  int maxThreadIndex = -1;                    // the highest thread index a callback ran with
  std::uint64_t updates = 0;
  std::uint64_t updatesByThreads[kMaxThreads + 1] = {};  // updates run on n threads, at n
};
using StandinReadReceivedFn = void (*)(ReceivedLog* out);

// Newton's performance entries (NewtonReadPerformanceTicks): world update,
// collision update, broad phase, narrow phase, dynamics update, constraint
// graph, force callbacks, solver.
inline constexpr int kPerformanceEntries = 8;

}  // namespace standin_newton
