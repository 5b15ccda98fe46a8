/*
 * Plain structs stand in for a physics world and its bodies, and free functions shaped like the
 * engine's exports read and write them through opaque handles. A test fills in a FakeWorld, gives
 * its Handle() and the table from FullFakeApi() to the code under test, then inspects what the
 * fakes recorded. A handle is the struct's own address, so the world must outlive it, and the body
 * vector must not be resized while body pointers are held.
 */
#pragma once
// A Newton world made of plain data behind the read-only exports and the
// unwrapped thread setter, for the probe's update work and census.
#include <cstdint>
#include <vector>

#include "probes/newton_api.h"

namespace tamrisk::testing {

struct FakeBody {
  float mass = 0;
  int frozen = 0;
  int sleeping = 0;
  int autoSleep = 1;
};

struct FakeWorld {
  int threads = 1;                        // what NewtonGetThreadsCount answers
  std::vector<int> threadCalls;           // counts passed to NewtonSetThreadsCount
  int clockSets = 0;                      // NewtonSetPerformanceClock calls
  newton_api::TicksCountCallback clock = nullptr;
  unsigned phaseTicks[8] = {};            // NewtonReadPerformanceTicks per entry
  std::vector<unsigned> threadTicks;      // NewtonReadThreadPerformanceTicks per index
  std::vector<unsigned> threadReads;      // the indices asked for
  // GetBodyCount answers with this field, not with bodies.size(), so a test that fills the vector
  // sets both if they are to agree.
  int bodyCount = 0;
  int constraintCount = 0;
  std::vector<FakeBody> bodies;
  // Also counts the call that returns null: walking three bodies to the end gives 3.
  uint64_t nextBodyCalls = 0;

  const NewtonWorld* Handle() const { return reinterpret_cast<const NewtonWorld*>(this); }
};

inline FakeWorld& WorldOf(const NewtonWorld* world) {
  return *reinterpret_cast<FakeWorld*>(const_cast<NewtonWorld*>(world));
}

// A body is its address in its world's vector.
inline const FakeBody& BodyOf(const NewtonBody* body) { return *reinterpret_cast<const FakeBody*>(body); }

namespace fake_newton {
inline int GetThreadsCount(const NewtonWorld* w) { return WorldOf(w).threads; }
inline void SetThreadsCount(const NewtonWorld* w, int n) {
  WorldOf(w).threadCalls.push_back(n);
  WorldOf(w).threads = n;
}
inline void SetPerformanceClock(const NewtonWorld* w, newton_api::TicksCountCallback clock) {
  WorldOf(w).clockSets += 1;
  WorldOf(w).clock = clock;
}
// The entry must be below 8, as no range check is made here.
inline unsigned ReadPerformanceTicks(const NewtonWorld* w, unsigned entry) { return WorldOf(w).phaseTicks[entry]; }
inline unsigned ReadThreadPerformanceTicks(const NewtonWorld* w, unsigned index) {
  FakeWorld& world = WorldOf(w);
  // Recorded before the range check, so a read past threadTicks answers 0 but still shows up here.
  world.threadReads.push_back(index);
  return index < world.threadTicks.size() ? world.threadTicks[index] : 0;
}
inline int GetBodyCount(const NewtonWorld* w) { return WorldOf(w).bodyCount; }
inline int GetConstraintCount(const NewtonWorld* w) { return WorldOf(w).constraintCount; }
inline NewtonBody* GetFirstBody(const NewtonWorld* w) {
  FakeWorld& world = WorldOf(w);
  return world.bodies.empty() ? nullptr : reinterpret_cast<NewtonBody*>(world.bodies.data());
}
inline NewtonBody* GetNextBody(const NewtonWorld* w, const NewtonBody* body) {
  FakeWorld& world = WorldOf(w);
  world.nextBodyCalls += 1;
  // Bodies lie side by side, so the next one is one element on; reaching data() + size() ends the
  // walk with null.
  const FakeBody* next = &BodyOf(body) + 1;
  return next == world.bodies.data() + world.bodies.size()
             ? nullptr
             : reinterpret_cast<NewtonBody*>(const_cast<FakeBody*>(next));
}
inline int GetFreezeState(const NewtonBody* b) { return BodyOf(b).frozen; }
inline int GetSleepState(const NewtonBody* b) { return BodyOf(b).sleeping; }
inline int GetAutoSleep(const NewtonBody* b) { return BodyOf(b).autoSleep; }
inline void GetMassMatrix(const NewtonBody* b, float* mass, float* ixx, float* iyy, float* izz) {
  *mass = BodyOf(b).mass;
  *ixx = *iyy = *izz = 1;
}
}  // namespace fake_newton

// Every export present.
inline NewtonReadApi FullFakeApi() {
  // Returned by value, so a test can change an entry without touching another test's table.
  NewtonReadApi api;
  api.getThreadsCount = fake_newton::GetThreadsCount;
  api.setPerformanceClock = fake_newton::SetPerformanceClock;
  api.readPerformanceTicks = fake_newton::ReadPerformanceTicks;
  api.readThreadPerformanceTicks = fake_newton::ReadThreadPerformanceTicks;
  api.getBodyCount = fake_newton::GetBodyCount;
  api.getConstraintCount = fake_newton::GetConstraintCount;
  api.getFirstBody = fake_newton::GetFirstBody;
  api.getNextBody = fake_newton::GetNextBody;
  api.getFreezeState = fake_newton::GetFreezeState;
  api.getSleepState = fake_newton::GetSleepState;
  api.getAutoSleep = fake_newton::GetAutoSleep;
  api.getMassMatrix = fake_newton::GetMassMatrix;
  api.setThreadsCount = fake_newton::SetThreadsCount;
  return api;
}

}  // namespace tamrisk::testing
