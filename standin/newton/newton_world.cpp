/*
 * Keeps the world's bodies in a doubly linked list and answers the geometric questions about them
 * with axis-aligned boxes. A body's box is worked out from its matrix on each request, so nothing
 * has to be refreshed when it moves. The world owns its bodies and shapes, while a body merely
 * points to its shape.
 */
#include "standin/newton/newton_world.h"

#include <algorithm>
#include <cmath>

namespace standin_newton {

World* CreateWorld() {
  auto* world = new World;
  world->threadTicks.assign(1, 0);
  return world;
}

void DestroyWorld(World* world) {
  while (world->first) RemoveBody(*world, world->first);
  // Shapes go after the bodies, which still point to them.
  for (Shape* shape : world->shapes) delete shape;
  delete world;
}

Body* AddBody(World& world, const Shape* shape, const float* matrix) {
  auto* body = new Body;
  body->world = &world;
  body->shape = shape;
  // Without a matrix the body keeps the identity, at the origin.
  if (matrix) std::copy(matrix, matrix + 16, body->matrix);
  body->previous = world.last;
  if (world.last) world.last->next = body;
  else world.first = body;
  world.last = body;
  world.bodyCount += 1;
  return body;
}

void RemoveBody(World& world, Body* body) {
  if (body->previous) body->previous->next = body->next;
  else world.first = body->next;
  if (body->next) body->next->previous = body->previous;
  else world.last = body->previous;
  world.bodyCount -= 1;
  delete body;
}

Bounds ShapeBounds(const Shape& shape, const float* matrix) {
  Bounds bounds;
  for (int axis = 0; axis < 3; ++axis) {
    const float centre = matrix[12 + axis] + shape.offset[axis];
    bounds.min[axis] = centre - shape.half[axis];
    bounds.max[axis] = centre + shape.half[axis];
  }
  return bounds;
}

Bounds BoundsOf(const Body& body) {
  // A body without a shape is treated as a point, a box of size zero at its position.
  static const Shape kPoint{};
  return ShapeBounds(body.shape ? *body.shape : kPoint, body.matrix);
}

// The comparison is strict, so boxes that merely touch overlap.
bool Overlap(const Bounds& a, const Bounds& b) {
  for (int axis = 0; axis < 3; ++axis)
    if (a.max[axis] < b.min[axis] || b.max[axis] < a.min[axis]) return false;
  return true;
}

bool SegmentHits(const Bounds& bounds, const float* p0, const float* p1, float limit, float& param, float* normal) {
  // Narrows the stretch [enter, leave] axis by axis. From (-3,0,0) to (1,0,0) against a box from
  // -1 to 1, x gives 0.5 and 1, so param is 0.5 and the normal (-1,0,0).
  float enter = 0, leave = limit;
  int enterAxis = -1;
  float enterSign = 0;
  for (int axis = 0; axis < 3; ++axis) {
    const float d = p1[axis] - p0[axis];
    // A segment parallel to this pair of faces can't cross them: it either lies between them or
    // misses.
    if (std::fabs(d) < 1e-12f) {
      if (p0[axis] < bounds.min[axis] || p0[axis] > bounds.max[axis]) return false;
      continue;
    }
    float t0 = (bounds.min[axis] - p0[axis]) / d, t1 = (bounds.max[axis] - p0[axis]) / d;
    float sign = -1;
    if (t0 > t1) std::swap(t0, t1), sign = 1;
    if (t0 > enter) enter = t0, enterAxis = axis, enterSign = sign;
    leave = std::min(leave, t1);
    if (enter > leave) return false;
  }
  param = enter;
  // When p0 is already inside, no axis raised enter above 0, so param is 0 and the normal stays
  // zero.
  if (normal) {
    normal[0] = normal[1] = normal[2] = 0;
    if (enterAxis >= 0) normal[enterAxis] = enterSign;
  }
  return true;
}

}  // namespace standin_newton
