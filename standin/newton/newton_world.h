#pragma once
// The stand-in Newton's world: bodies in a list, collision shapes, one
// material pair's callbacks, the worker team and the performance counters of
// the last update. Shapes are spheres and boxes without rotation: a body's
// bounds are its shape's, moved to the body's position.
#include <cstdint>
#include <vector>

#include "standin/newton/newton_api.h"
#include "standin/newton/thread_team.h"

namespace standin_newton {

enum class ShapeKind { kSphere, kBox };

struct Shape {
  ShapeKind kind = ShapeKind::kSphere;
  float half[3] = {};    // the radii, or half the box's sides
  float offset[3] = {};  // the shape's centre in the body's frame
  int shapeId = 0;
};

struct World;

struct Body {
  World* world = nullptr;
  Body* previous = nullptr;
  Body* next = nullptr;
  const Shape* shape = nullptr;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // row-major, position at 12-14
  float velocity[3] = {};
  float omega[3] = {};
  float force[3] = {};
  float torque[3] = {};
  float mass = 0;  // 0: static
  float inertia[3] = {};
  int frozen = 0;
  int sleeping = 0;
  int autoSleep = 1;
  int restUpdates = 0;  // updates in a row at rest
  NewtonApplyForceAndTorque forceCallback = nullptr;
  NewtonSetTransform transformCallback = nullptr;
  void* userData = nullptr;
};

// A dynamic body that the update moves: not frozen, not asleep.
inline bool Awake(const Body& body) { return body.mass > 0 && !body.frozen && !body.sleeping; }

struct Material {
  void* userData = nullptr;
  NewtonOnAABBOverlap overlap = nullptr;
  NewtonContactsProcess process = nullptr;
};

// A pair whose bounds overlap in this update; the contact joint the
// contact callback receives.
struct Contact {
  Body* body0 = nullptr;
  Body* body1 = nullptr;
  Material* material = nullptr;
  int accepted = 0;
};

struct Bounds {
  float min[3];
  float max[3];
};

struct World {
  Body* first = nullptr;
  Body* last = nullptr;
  int bodyCount = 0;
  std::vector<Shape*> shapes;
  Material material;
  ThreadTeam team;
  NewtonGetTicksCountCallback clock = nullptr;
  unsigned performance[kPerformanceEntries] = {};  // of the last update
  std::vector<unsigned> threadTicks;                 // of the last update, one per thread
  int constraints = 0;                               // contacts the last update accepted
  std::uint64_t updates = 0;
  // The update in progress.
  float step = 0;
  std::vector<Contact> contacts;
  std::vector<Body*> active;
};

World* CreateWorld();
void DestroyWorld(World* world);
Body* AddBody(World& world, const Shape* shape, const float* matrix);
void RemoveBody(World& world, Body* body);

Bounds BoundsOf(const Body& body);
Bounds ShapeBounds(const Shape& shape, const float* matrix);
bool Overlap(const Bounds& a, const Bounds& b);

// Where the segment p0-p1 enters the bounds, as a fraction of its length in
// [0, limit]; false when it misses them.
bool SegmentHits(const Bounds& bounds, const float* p0, const float* p1, float limit, float& param, float* normal);

// Runs one update: collision (broad phase, then the pairs' overlap and contact
// callbacks on the team), dynamics (force callbacks, integration, sleep,
// transform callbacks on the team), timing each phase with the world's clock.
void UpdateWorld(World& world, float step);

}  // namespace standin_newton
