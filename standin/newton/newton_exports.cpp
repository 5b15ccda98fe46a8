// The stand-in Newton.dll's exports, with Newton 2.36's signatures. Built a
// second time without NewtonBodyAddImpulse and NewtonWorldGetFirstBody
// (STANDIN_NEWTON_REDUCED). STANDIN_NEWTON_VERSION in the environment, read
// when the DLL loads, changes the version it reports (236 otherwise).
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "standin/newton/newton_api.h"
#include "standin/newton/newton_world.h"
#include "standin/newton/received_log.h"

using namespace standin_newton;

namespace {

// The version reported when STANDIN_NEWTON_VERSION is unset, empty or too long for the buffer in
// ReportedVersion.
constexpr int kSupportedVersion = 236;
// Callers can tell a miss by testing for a result above 1, since a hit is a fraction of the
// segment from 0 to 1.
constexpr float kRayMiss = 1.2f;  // what a ray cast that hits nothing returns (above 1)

// The environment is read on the first call and the result kept in a static, so changing the
// variable afterwards has no effect on what is reported.
int ReportedVersion() {
  static const int version = [] {
    char value[32] = {};
    const DWORD length = GetEnvironmentVariableA("STANDIN_NEWTON_VERSION", value, sizeof value);
    // GetEnvironmentVariableA returns 0 when the variable is unset and the size it needs when the
    // buffer is too small, so both cases fall back to 236. Otherwise atoi decides: "230" reports
    // 230, and text that does not start with a number reports 0.
    return length > 0 && length < sizeof value ? std::atoi(value) : kSupportedVersion;
  }();
  return version;
}

World* W(const NewtonWorld* world) { return reinterpret_cast<World*>(const_cast<NewtonWorld*>(world)); }
Body* B(const NewtonBody* body) { return reinterpret_cast<Body*>(const_cast<NewtonBody*>(body)); }
const Shape* S(const NewtonCollision* shape) { return reinterpret_cast<const Shape*>(shape); }
// A null Body stays a null handle, which is how the body list signals its end to the game.
NewtonBody* H(Body* body) { return reinterpret_cast<NewtonBody*>(body); }

void Copy3(float* to, const float* from) { std::copy(from, from + 3, to); }

// Both fields are cleared together, so a woken body also starts its count of restUpdates again.
// Changes to matrix, velocity, omega or impulse come through here, as does turning auto sleep off;
// the force and torque setters do not.
void Wake(Body& body) {
  body.sleeping = 0;
  body.restUpdates = 0;
}

// Stands for "no placement": used for a box ray cast, whose points are given in the shape's own
// space, and when a point query passes no matrix.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Both shape constructors end here. The world's list keeps the pointer, and releasing the
// collision leaves it there, so a handle stays usable after NewtonReleaseCollision.
NewtonCollision* AddShape(World& world, ShapeKind kind, float x, float y, float z, int shapeId, const float* offset) {
  auto* shape = new Shape;
  shape->kind = kind;
  // For a box these are half extents, for a sphere its radii; the sphere code in the queries below
  // reads only half[0].
  shape->half[0] = x, shape->half[1] = y, shape->half[2] = z;
  // Only the translation, elements 12 to 14 of the 4x4 matrix, is taken; any rotation in the
  // offset matrix is ignored.
  if (offset) Copy3(shape->offset, offset + 12);
  shape->shapeId = shapeId;
  world.shapes.push_back(shape);
  return reinterpret_cast<NewtonCollision*>(shape);
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------- world
__declspec(dllexport) int NewtonWorldGetVersion() { return ReportedVersion(); }

__declspec(dllexport) NewtonWorld* NewtonCreate() { return reinterpret_cast<NewtonWorld*>(CreateWorld()); }

__declspec(dllexport) void NewtonDestroy(const NewtonWorld* world) { DestroyWorld(W(world)); }

__declspec(dllexport) void NewtonUpdate(const NewtonWorld* world, float timestep) { UpdateWorld(*W(world), timestep); }

// The log gets the number as it was asked for, while the team gets it clamped. A request for 0 is
// noted as 0 but resizes the team to 1, and 100 is noted as 100 but resizes it to 64.
__declspec(dllexport) void NewtonSetThreadsCount(const NewtonWorld* world, int threads) {
  NoteThreadsSet(threads);
  W(world)->team.Resize(std::clamp(threads, 1, kMaxThreads));
}

// Answers with the team's own count, not with the last value requested, so a clamped request can
// be noticed by reading it back.
__declspec(dllexport) int NewtonGetThreadsCount(const NewtonWorld* world) { return W(world)->team.Threads(); }

// The solver, friction and platform settings are only noted for the received log; the world
// argument is unused, so they are not kept per world.
__declspec(dllexport) void NewtonSetSolverModel(const NewtonWorld*, int model) { NoteSolver(model); }

__declspec(dllexport) void NewtonSetFrictionModel(const NewtonWorld*, int model) { NoteFriction(model); }

__declspec(dllexport) void NewtonSetPlatformArchitecture(const NewtonWorld*, int mode) { NotePlatform(mode); }

__declspec(dllexport) void NewtonSetPerformanceClock(const NewtonWorld* world, NewtonGetTicksCountCallback callback) {
  W(world)->clock = callback;
}

// An entry outside the eight known ones reads as 0 instead of indexing past the array. As entry is
// unsigned, a negative number passed by a caller becomes huge and is caught by the same test.
__declspec(dllexport) unsigned NewtonReadPerformanceTicks(const NewtonWorld* world, unsigned entry) {
  return entry < static_cast<unsigned>(kPerformanceEntries) ? W(world)->performance[entry] : 0;
}

// The valid range follows the current size of threadTicks; an index beyond it reads as 0.
__declspec(dllexport) unsigned NewtonReadThreadPerformanceTicks(const NewtonWorld* world, unsigned threadIndex) {
  const std::vector<unsigned>& ticks = W(world)->threadTicks;
  return threadIndex < ticks.size() ? ticks[threadIndex] : 0;
}

__declspec(dllexport) int NewtonWorldGetBodyCount(const NewtonWorld* world) { return W(world)->bodyCount; }

__declspec(dllexport) int NewtonWorldGetConstraintCount(const NewtonWorld* world) { return W(world)->constraints; }

#ifndef STANDIN_NEWTON_REDUCED
// Starts the walk that NewtonWorldGetNextBody continues; an empty list gives null.
__declspec(dllexport) NewtonBody* NewtonWorldGetFirstBody(const NewtonWorld* world) { return H(W(world)->first); }
#endif

// Gives null after the last body. The link is read from the body itself, so a caller that destroys
// bodies while walking must fetch the next one first.
__declspec(dllexport) NewtonBody* NewtonWorldGetNextBody(const NewtonWorld*, const NewtonBody* body) {
  return H(B(body)->next);
}

// ---------------------------------------------------------------- queries
__declspec(dllexport) void NewtonWorldRayCast(const NewtonWorld* world, const float* p0, const float* p1,
                                              NewtonWorldRayFilterCallback filter, void* userData,
                                              NewtonWorldRayPrefilterCallback prefilter) {
  // The part of the segment still of interest. Bodies are visited in list order, not by distance,
  // so the filter may be given a far hit before a nearer one.
  float limit = 1;
  for (Body* body = W(world)->first; body; body = body->next) {
    const NewtonCollision* shape = reinterpret_cast<const NewtonCollision*>(body->shape);
    // A prefilter result of 0 skips the body before any geometry is tested.
    if (prefilter && !prefilter(H(body), shape, userData)) continue;
    float param = 0, normal[3];
    // The test is against the body's bounds, whatever the kind of shape, so a ray can hit the
    // corner of a sphere's box.
    if (!SegmentHits(BoundsOf(*body), p0, p1, limit, param, normal)) continue;
    if (!filter) continue;
    // A body without a shape reports collision ID 0.
    const float clip = filter(H(body), normal, body->shape ? body->shape->shapeId : 0, userData, param);
    // The filter steers the search by what it returns: the hit's own parameter drops anything
    // farther, while 1 or more changes nothing. With min the limit can shrink but never grow:
    // after 0.6, a later return of 0.9 leaves it at 0.6.
    limit = std::min(limit, clip);
  }
}

__declspec(dllexport) void NewtonWorldForEachBodyInAABBDo(const NewtonWorld* world, const float* p0, const float* p1,
                                                          NewtonBodyIterator callback, void* userData) {
  // The two corners may come in any order; sorting each axis turns p0.x = 5 and p1.x = -1 into the
  // range -1 to 5.
  Bounds box;
  for (int axis = 0; axis < 3; ++axis)
    box.min[axis] = std::min(p0[axis], p1[axis]), box.max[axis] = std::max(p0[axis], p1[axis]);
  // The next link is read after the callback returns, so the callback must not destroy the body it
  // is given.
  for (Body* body = W(world)->first; body; body = body->next)
    if (Overlap(box, BoundsOf(*body)) && callback) callback(H(body), userData);
}

// Works in the shape's own space, with no body matrix involved. The result is the fraction of the
// way from p0 to p1 at which the segment enters the shape, or kRayMiss; attribute, if wanted,
// receives the shape ID on a hit only.
__declspec(dllexport) float NewtonCollisionRayCast(const NewtonCollision* collision, const float* p0, const float* p1,
                                                   float* normal, int* attribute) {
  const Shape& shape = *S(collision);
  float param = 0;
  if (shape.kind == ShapeKind::kSphere) {
    // |p0 + t d - c|^2 = r^2, the smaller root in [0, 1].
    float d[3], m[3], a = 0, b = 0, c = 0;
    // Gathers a = d.d, b = m.d and c = m.m. As b leaves out the usual factor 2, the roots are (-b
    // ± sqrt(b*b - a*c)) / a.
    for (int axis = 0; axis < 3; ++axis) {
      d[axis] = p1[axis] - p0[axis];
      m[axis] = p0[axis] - shape.offset[axis];
      a += d[axis] * d[axis], b += m[axis] * d[axis], c += m[axis] * m[axis];
    }
    c -= shape.half[0] * shape.half[0];
    // With radius 1 at the origin, p0.x = -3 and p1.x = 1: a = 16, b = -12, c = 9 - 1 = 8, disc =
    // 16 and param = (12 - 4) / 16 = 0.5, which is the point x = -1.
    const float disc = b * b - a * c;
    // A zero-length segment has a = 0 and must leave before the division; a negative disc means
    // the line passes the sphere by.
    if (a <= 0 || disc < 0) return kRayMiss;
    param = (-b - std::sqrt(disc)) / a;
    // A segment that starts inside the sphere has a negative smaller root, so it counts as a miss.
    if (param < 0 || param > 1) return kRayMiss;
    // The hit point minus the centre has the length of the radius, so dividing by it gives a unit
    // normal pointing outward.
    if (normal) {
      for (int axis = 0; axis < 3; ++axis) normal[axis] = (m[axis] + param * d[axis]) / shape.half[0];
    }
  } else if (!SegmentHits(ShapeBounds(shape, kIdentity), p0, p1, 1, param, normal)) {
    return kRayMiss;
  }
  if (attribute) *attribute = shape.shapeId;
  return param;
}

// Returns 1 with the nearest surface point and the outward normal, or 0 with both outputs
// untouched when the point is inside or on the surface. The distance itself is not returned.
__declspec(dllexport) int NewtonCollisionPointDistance(const NewtonWorld*, const float* point,
                                                       const NewtonCollision* collision, const float* matrix,
                                                       float* contact, float* normal, int /*threadIndex*/) {
  const Shape& shape = *S(collision);
  const Bounds bounds = ShapeBounds(shape, matrix ? matrix : kIdentity);
  float closest[3], distance = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // A sphere starts from its centre, the middle of its bounds, and is moved out by the radius
    // below; a box clamps straight to its surface.
    if (shape.kind == ShapeKind::kSphere) {
      closest[axis] = (bounds.min[axis] + bounds.max[axis]) / 2;
    } else {
      closest[axis] = std::clamp(point[axis], bounds.min[axis], bounds.max[axis]);
    }
    distance += (point[axis] - closest[axis]) * (point[axis] - closest[axis]);
  }
  distance = std::sqrt(distance);
  const float inset = shape.kind == ShapeKind::kSphere ? shape.half[0] : 0;
  // Also guards the division below: inset is never negative for a valid radius, so a distance of 0
  // always leaves here.
  if (distance <= inset) return 0;  // inside
  for (int axis = 0; axis < 3; ++axis) {
    const float unit = (point[axis] - closest[axis]) / distance;
    if (normal) normal[axis] = unit;
    // For a sphere of radius 1 at the origin and a point at x = 3, closest is 0, unit is 1 and the
    // contact lands at x = 1. For a box, inset is 0 and the contact is the clamped point.
    if (contact) contact[axis] = closest[axis] + unit * inset;
  }
  return 1;
}

// Compares the two shapes' bounds only, so spheres collide as their boxes. At most one contact is
// produced, whatever maxSize allows; each output array may be null.
__declspec(dllexport) int NewtonCollisionCollide(const NewtonWorld*, int maxSize, const NewtonCollision* collisionA,
                                                 const float* matrixA, const NewtonCollision* collisionB,
                                                 const float* matrixB, float* contacts, float* normals,
                                                 float* penetration, int /*threadIndex*/) {
  const Bounds a = ShapeBounds(*S(collisionA), matrixA), b = ShapeBounds(*S(collisionB), matrixB);
  if (maxSize < 1 || !Overlap(a, b)) return 0;
  // One contact in the middle of the overlap, pushed apart along the axis of least depth.
  int axisOfLeast = 0;
  float least = 1e30f;
  for (int axis = 0; axis < 3; ++axis) {
    // The shared stretch on this axis. If A spans 0 to 2 and B spans 1.5 to 4, it runs from 1.5 to
    // 2, giving a contact at 1.75 and a depth of 0.5.
    const float low = std::max(a.min[axis], b.min[axis]), high = std::min(a.max[axis], b.max[axis]);
    if (contacts) contacts[axis] = (low + high) / 2;
    // The strict comparison keeps the earlier axis when two depths are equal.
    if (high - low < least) least = high - low, axisOfLeast = axis;
  }
  if (normals) {
    normals[0] = normals[1] = normals[2] = 0;
    // Comparing min + max compares the centres without halving. The normal points from B towards
    // A: in the example above 2 < 5.5, so it is -1; equal centres give +1.
    normals[axisOfLeast] = a.min[axisOfLeast] + a.max[axisOfLeast] < b.min[axisOfLeast] + b.max[axisOfLeast] ? -1.0f
                                                                                                              : 1.0f;
  }
  if (penetration) *penetration = least;
  return 1;
}

// ---------------------------------------------------------------- shapes
__declspec(dllexport) NewtonCollision* NewtonCreateSphere(const NewtonWorld* world, float radiusX, float radiusY,
                                                          float radiusZ, int shapeID, const float* offsetMatrix) {
  return AddShape(*W(world), ShapeKind::kSphere, radiusX, radiusY, radiusZ, shapeID, offsetMatrix);
}

__declspec(dllexport) NewtonCollision* NewtonCreateBox(const NewtonWorld* world, float dx, float dy, float dz,
                                                       int shapeID, const float* offsetMatrix) {
  // The interface takes full edge lengths but Shape stores halves: dx = 4 becomes 2 to either side
  // of the centre.
  return AddShape(*W(world), ShapeKind::kBox, dx / 2, dy / 2, dz / 2, shapeID, offsetMatrix);
}

// Shapes live as long as their world.
__declspec(dllexport) void NewtonReleaseCollision(const NewtonWorld*, const NewtonCollision*) {}

// ---------------------------------------------------------------- bodies
__declspec(dllexport) NewtonBody* NewtonCreateBody(const NewtonWorld* world, const NewtonCollision* collision,
                                                   const float* matrix) {
  return H(AddBody(*W(world), S(collision), matrix));
}

__declspec(dllexport) void NewtonDestroyBody(const NewtonWorld* world, const NewtonBody* body) {
  RemoveBody(*W(world), B(body));
}

// Moves the body at once by replacing all 16 floats; velocity is left as it was.
__declspec(dllexport) void NewtonBodySetMatrix(const NewtonBody* body, const float* matrix) {
  std::copy(matrix, matrix + 16, B(body)->matrix);
  Wake(*B(body));
}

__declspec(dllexport) void NewtonBodyGetMatrix(const NewtonBody* body, float* matrix) {
  std::copy(B(body)->matrix, B(body)->matrix + 16, matrix);
}

__declspec(dllexport) void NewtonBodySetVelocity(const NewtonBody* body, const float* velocity) {
  Copy3(B(body)->velocity, velocity);
  Wake(*B(body));
}

__declspec(dllexport) void NewtonBodyGetVelocity(const NewtonBody* body, float* velocity) {
  Copy3(velocity, B(body)->velocity);
}

__declspec(dllexport) void NewtonBodySetOmega(const NewtonBody* body, const float* omega) {
  Copy3(B(body)->omega, omega);
  Wake(*B(body));
}

// Adds to whatever force is already gathered, whereas NewtonBodySetForce replaces it. Neither
// wakes a sleeping body.
__declspec(dllexport) void NewtonBodyAddForce(const NewtonBody* body, const float* force) {
  for (int axis = 0; axis < 3; ++axis) B(body)->force[axis] += force[axis];
}

__declspec(dllexport) void NewtonBodySetForce(const NewtonBody* body, const float* force) {
  Copy3(B(body)->force, force);
}

__declspec(dllexport) void NewtonBodyAddTorque(const NewtonBody* body, const float* torque) {
  for (int axis = 0; axis < 3; ++axis) B(body)->torque[axis] += torque[axis];
}

#ifndef STANDIN_NEWTON_REDUCED
// The argument is a change of velocity, not a momentum, so it is added directly without dividing
// by mass. The point is ignored, so no spin results.
__declspec(dllexport) void NewtonBodyAddImpulse(const NewtonBody* body, const float* pointDeltaVeloc,
                                                const float* /*pointPosit*/) {
  for (int axis = 0; axis < 3; ++axis) B(body)->velocity[axis] += pointDeltaVeloc[axis];
  Wake(*B(body));
}
#endif

__declspec(dllexport) void NewtonBodySetFreezeState(const NewtonBody* body, int state) {
  B(body)->frozen = state != 0;
  // Unfreezing restarts the rest count but leaves the sleeping flag alone, unlike Wake.
  if (!state) B(body)->restUpdates = 0;
}

__declspec(dllexport) int NewtonBodyGetFreezeState(const NewtonBody* body) { return B(body)->frozen; }

// A static body is always at rest.
__declspec(dllexport) int NewtonBodyGetSleepState(const NewtonBody* body) {
  // Mass 0 is what marks a body as static, so its stored sleeping flag is not consulted.
  return B(body)->mass > 0 ? B(body)->sleeping : 1;
}

__declspec(dllexport) void NewtonBodySetAutoSleep(const NewtonBody* body, int state) {
  B(body)->autoSleep = state != 0;
  // A body that may no longer fall asleep by itself is also woken if it already sleeps.
  if (!state) Wake(*B(body));
}

__declspec(dllexport) int NewtonBodyGetAutoSleep(const NewtonBody* body) { return B(body)->autoSleep; }

__declspec(dllexport) void NewtonBodySetMassMatrix(const NewtonBody* body, float mass, float ixx, float iyy,
                                                   float izz) {
  Body& b = *B(body);
  // A negative or NaN mass fails the comparison and is stored as 0, which makes the body static.
  b.mass = mass > 0 ? mass : 0;
  b.inertia[0] = ixx, b.inertia[1] = iyy, b.inertia[2] = izz;
}

__declspec(dllexport) void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* ixx, float* iyy,
                                                   float* izz) {
  // All four output pointers are written without a test, so the caller must supply every one.
  const Body& b = *B(body);
  *mass = b.mass;
  *ixx = b.inertia[0], *iyy = b.inertia[1], *izz = b.inertia[2];
}

__declspec(dllexport) void NewtonBodySetForceAndTorqueCallback(const NewtonBody* body,
                                                               NewtonApplyForceAndTorque callback) {
  B(body)->forceCallback = callback;
}

__declspec(dllexport) void NewtonBodySetTransformCallback(const NewtonBody* body, NewtonSetTransform callback) {
  B(body)->transformCallback = callback;
}

// The pointer is only stored and handed back by NewtonBodyGetUserData; its ownership stays with
// the caller.
__declspec(dllexport) void NewtonBodySetUserData(const NewtonBody* body, void* userData) {
  B(body)->userData = userData;
}

__declspec(dllexport) void* NewtonBodyGetUserData(const NewtonBody* body) { return B(body)->userData; }

__declspec(dllexport) NewtonCollision* NewtonBodyGetCollision(const NewtonBody* body) {
  return reinterpret_cast<NewtonCollision*>(const_cast<Shape*>(B(body)->shape));
}

// ---------------------------------------------------------------- materials and contacts
__declspec(dllexport) int NewtonMaterialGetDefaultGroupID(const NewtonWorld*) { return 0; }

// One material pair: whatever the group ids, these callbacks serve every pair.
__declspec(dllexport) void NewtonMaterialSetCollisionCallback(const NewtonWorld* world, int, int, void* userData,
                                                              NewtonOnAABBOverlap aabbOverlap,
                                                              NewtonContactsProcess process) {
  // Replaces the user data and both callbacks together, so a second call drops the first
  // registration even if it names other groups.
  W(world)->material = {userData, aabbOverlap, process};
}

// The material handle given to callbacks is the address of a Material, which is how they reach the
// user data set above.
__declspec(dllexport) void* NewtonMaterialGetMaterialPairUserData(const NewtonMaterial* material) {
  return reinterpret_cast<const Material*>(material)->userData;
}

// A joint handle here is the address of a Contact, so this is meant for the handle passed to the
// contacts callback.
__declspec(dllexport) NewtonBody* NewtonJointGetBody0(const NewtonJoint* joint) {
  return H(reinterpret_cast<const Contact*>(joint)->body0);
}

__declspec(dllexport) NewtonBody* NewtonJointGetBody1(const NewtonJoint* joint) {
  return H(reinterpret_cast<const Contact*>(joint)->body1);
}

// ---------------------------------------------------------------- the stand-in's own
__declspec(dllexport) void StandinNewtonReadReceived(ReceivedLog* out) { *out = ReadReceivedLog(); }

}  // extern "C"

// The exports have the types the game looks them up as.
static_assert(std::is_same_v<decltype(&NewtonUpdate), UpdateFn>);
// GetProcAddress carries no type information, so a signature that drifted from its alias would
// only show up as a corrupted call at run time. These checks turn that into a build error.
static_assert(std::is_same_v<decltype(&NewtonCollisionCollide), CollisionCollideFn>);
static_assert(std::is_same_v<decltype(&NewtonCollisionPointDistance), CollisionPointDistanceFn>);
static_assert(std::is_same_v<decltype(&NewtonCollisionRayCast), CollisionRayCastFn>);
static_assert(std::is_same_v<decltype(&NewtonWorldRayCast), WorldRayCastFn>);
static_assert(std::is_same_v<decltype(&NewtonWorldForEachBodyInAABBDo), WorldForEachBodyInAABBDoFn>);
// BodyVectorFn serves several setters; this one is checked as their representative.
static_assert(std::is_same_v<decltype(&NewtonBodySetMatrix), BodyVectorFn>);
static_assert(std::is_same_v<decltype(&NewtonBodySetFreezeState), BodyStateFn>);
static_assert(std::is_same_v<decltype(&NewtonCreateBody), CreateBodyFn>);
static_assert(std::is_same_v<decltype(&NewtonDestroyBody), DestroyBodyFn>);
static_assert(std::is_same_v<decltype(&NewtonSetThreadsCount), WorldSetIntFn>);
static_assert(std::is_same_v<decltype(&NewtonWorldGetVersion), WorldGetVersionFn>);
static_assert(std::is_same_v<decltype(&NewtonReadPerformanceTicks), ReadPerformanceTicksFn>);
static_assert(std::is_same_v<decltype(&NewtonSetPerformanceClock), SetPerformanceClockFn>);
static_assert(std::is_same_v<decltype(&NewtonWorldGetNextBody), WorldGetNextBodyFn>);
static_assert(std::is_same_v<decltype(&NewtonBodyGetMassMatrix), BodyGetMassMatrixFn>);
static_assert(std::is_same_v<decltype(&NewtonCreateSphere), CreateSphereFn>);
static_assert(std::is_same_v<decltype(&NewtonMaterialSetCollisionCallback), MaterialSetCollisionCallbackFn>);
static_assert(std::is_same_v<decltype(&StandinNewtonReadReceived), StandinReadReceivedFn>);
