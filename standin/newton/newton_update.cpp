// NewtonUpdate's work. Items (pairs, bodies) are dealt to the team's threads
// round robin, starting at a thread that moves on with every update, so over
// a few updates every thread index runs callbacks.
#include <cmath>

#include "standin/newton/newton_world.h"
#include "standin/newton/received_log.h"

namespace standin_newton {
namespace {

// A body at rest for this many updates in a row falls asleep (with auto-sleep on).
constexpr int kRestUpdatesToSleep = 8;
// Compared with squared speeds, so no root is needed: 1e-4 stands for a speed of 0.01, linear or
// angular.
constexpr float kRestSpeedSquared = 1e-4f;

const NewtonBody* Handle(const Body* body) { return reinterpret_cast<const NewtonBody*>(body); }

// The first item of this thread's share and the stride.
int FirstItem(const World& world, int thread, int threads) {
  const int rotation = static_cast<int>(world.updates % static_cast<std::uint64_t>(threads));
  // The remainder of a negative number is negative in C++, so threads is added before the second
  // remainder. With 4 threads and updates at 5, rotation is 1: thread 0 gets (-1 + 4) % 4 = 3 and
  // thread 1 gets item 0.
  return ((thread - rotation) % threads + threads) % threads;
}

// Runs on the calling thread alone, so the list can grow without a lock. Starting b after a yields
// each unordered pair once, with the earlier body of the list as body0.
void FindPairs(World& world) {
  world.contacts.clear();
  for (Body* a = world.first; a; a = a->next) {
    const Bounds boundsA = BoundsOf(*a);
    for (Body* b = a->next; b; b = b->next) {
      // One awake body is enough: a moving body still meets a static one, while two static or
      // sleeping bodies are left out.
      if (!Awake(*a) && !Awake(*b)) continue;
      if (Overlap(boundsA, BoundsOf(*b))) world.contacts.push_back({a, b, &world.material, 0});
    }
  }
}

void PairJob(void* context, int thread, int threads) {
  World& world = *static_cast<World*>(context);
  const Material& material = world.material;
  const int count = static_cast<int>(world.contacts.size());
  for (int i = FirstItem(world, thread, threads); i < count; i += threads) {
    Contact& contact = world.contacts[i];
    NoteThreadIndex(thread);
    // Each thread writes accepted only for its own share, so no lock is needed. Without an overlap
    // callback the pair counts as accepted; a 0 from the callback skips the contact callback.
    contact.accepted = material.overlap ? material.overlap(reinterpret_cast<const NewtonMaterial*>(contact.material),
                                                           Handle(contact.body0), Handle(contact.body1), thread)
                                        : 1;
    if (contact.accepted && material.process)
      material.process(reinterpret_cast<const NewtonJoint*>(&contact), world.step, thread);
  }
}

void ForceJob(void* context, int thread, int threads) {
  World& world = *static_cast<World*>(context);
  const int count = static_cast<int>(world.active.size());
  for (int i = FirstItem(world, thread, threads); i < count; i += threads) {
    Body& body = *world.active[i];
    // Forces last for one update: without this reset, a body whose callback adds to them or is
    // absent would keep the old ones.
    for (int axis = 0; axis < 3; ++axis) body.force[axis] = body.torque[axis] = 0;
    if (!body.forceCallback) continue;
    NoteThreadIndex(thread);
    body.forceCallback(Handle(&body), world.step, thread);
  }
}

// Semi-implicit Euler: velocity first, then the position with the new velocity.
void Integrate(Body& body, float step) {
  float speed = 0, spin = 0;
  for (int axis = 0; axis < 3; ++axis) {
    // Relies on the active list, which took in only bodies with mass above 0.
    body.velocity[axis] += body.force[axis] / body.mass * step;
    // An axis with inertia 0 keeps its spin, which also avoids dividing by 0.
    if (body.inertia[axis] > 0) body.omega[axis] += body.torque[axis] / body.inertia[axis] * step;
    body.matrix[12 + axis] += body.velocity[axis] * step;
    speed += body.velocity[axis] * body.velocity[axis];
    spin += body.omega[axis] * body.omega[axis];
  }
  const bool atRest = speed < kRestSpeedSquared && spin < kRestSpeedSquared;
  // One moving update starts the count again. It also runs while autoSleep is off, so eight
  // resting updates may already be counted when that is switched on.
  body.restUpdates = atRest ? body.restUpdates + 1 : 0;
  if (body.autoSleep && body.restUpdates >= kRestUpdatesToSleep) body.sleeping = 1;
}

void SolveJob(void* context, int thread, int threads) {
  World& world = *static_cast<World*>(context);
  const int count = static_cast<int>(world.active.size());
  for (int i = FirstItem(world, thread, threads); i < count; i += threads) {
    Body& body = *world.active[i];
    Integrate(body, world.step);
    // Called after integration, so the callback gets the new matrix, even in the update that puts
    // the body to sleep.
    if (!body.transformCallback) continue;
    NoteThreadIndex(thread);
    body.transformCallback(Handle(&body), body.matrix, thread);
  }
}

}  // namespace

void UpdateWorld(World& world, float step) {
  const NewtonGetTicksCountCallback clock = world.clock;
  const auto now = [clock] { return clock ? clock() : 0u; };
  const int threads = world.team.Threads();
  world.step = step;
  // Run adds to these ticks, so they start at 0 and end as the sum of the three jobs.
  world.threadTicks.assign(static_cast<size_t>(threads), 0);
  unsigned* ticks = world.threadTicks.data();

  const unsigned start = now();
  FindPairs(world);
  const unsigned broad = now();
  world.team.Run(PairJob, &world, clock, ticks);
  const unsigned collision = now();
  int accepted = 0;
  for (const Contact& contact : world.contacts) accepted += contact.accepted ? 1 : 0;
  world.constraints = accepted;

  // Built after the pair callbacks, so a body they put to sleep or wake is treated accordingly in
  // this update's dynamics.
  world.active.clear();
  for (Body* body = world.first; body; body = body->next)
    if (Awake(*body)) world.active.push_back(body);
  const unsigned graph = now();
  world.team.Run(ForceJob, &world, clock, ticks);
  const unsigned forces = now();
  world.team.Run(SolveJob, &world, clock, ticks);
  const unsigned end = now();

  // Neighbouring phases share a clock reading, so the parts add up: p[2] + p[3] is p[1], and p[1]
  // + p[4] is p[0]. Without a clock all are 0.
  unsigned* p = world.performance;
  p[0] = end - start;         // world update
  p[1] = collision - start;   // collision update
  p[2] = broad - start;       // broad phase
  p[3] = collision - broad;   // narrow phase
  p[4] = end - collision;     // dynamics update
  p[5] = graph - collision;   // constraint graph
  p[6] = forces - graph;      // force callbacks
  p[7] = end - forces;        // solver
  // Raised only after the last job, because FirstItem reads it on all threads during the jobs.
  world.updates += 1;
  NoteUpdate(threads);
}

}  // namespace standin_newton
