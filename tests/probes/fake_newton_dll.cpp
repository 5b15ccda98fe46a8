// The fake Newton.dll of fake_newton.h. Built without optimisation, so every
// export starts with a frame prologue long enough to hook.
#define FAKE_NEWTON_BUILD
#include "tests/probes/fake_newton.h"

namespace {

// Static storage, so its counts and pointers start at zero when the DLL is loaded.
FakeNewtonCalls g_calls;

// The world must really be a FakeNewtonWorld that is not const: Newton's signatures take const
// pointers even for calls that change the world, and the cast undoes that.
FakeNewtonWorld& W(const NewtonWorld* world) {
  return *reinterpret_cast<FakeNewtonWorld*>(const_cast<NewtonWorld*>(world));
}
// Stays const, as no export changes a body.
const FakeNewtonBody& B(const NewtonBody* body) { return *reinterpret_cast<const FakeNewtonBody*>(body); }

}  // namespace

FakeNewtonCalls* FakeNewtonLastCalls() { return &g_calls; }

int NewtonWorldGetVersion() { return 236; }

void NewtonUpdate(const NewtonWorld* world, float timestep) {
  FakeNewtonWorld& w = W(world);
  w.lastStep = timestep;
  w.updates += 1;
  // Called on the thread that runs the update and in the middle of it, so the reading shows which
  // clock was installed at that moment.
  if (w.clock != nullptr) w.clockReading = w.clock();
}

void NewtonSetThreadsCount(const NewtonWorld* world, int threads) {
  FakeNewtonWorld& w = W(world);
  // The limit keeps a seventeenth call from writing past the array; the new count still takes
  // effect below.
  if (w.threadCallCount < 16) w.threadCalls[w.threadCallCount++] = threads;
  w.threads = threads;
}
int NewtonGetThreadsCount(const NewtonWorld* world) { return W(world).threads; }
void NewtonSetSolverModel(const NewtonWorld* world, int model) { W(world).solver = model; }
void NewtonSetFrictionModel(const NewtonWorld* world, int model) { W(world).friction = model; }
void NewtonSetPlatformArchitecture(const NewtonWorld* world, int mode) { W(world).platform = mode; }
void NewtonSetPerformanceClock(const NewtonWorld* world, unsigned (*clock)()) {
  W(world).clock = clock;
  W(world).clockSets += 1;
}
// A different answer for each entry, 10 for entry 0 and 40 for entry 3, so a mixed-up index shows
// in the result.
unsigned NewtonReadPerformanceTicks(const NewtonWorld*, unsigned entry) { return 10 * (entry + 1); }
unsigned NewtonReadThreadPerformanceTicks(const NewtonWorld*, unsigned threadIndex) { return 100 + threadIndex; }
int NewtonWorldGetBodyCount(const NewtonWorld* world) { return W(world).bodyCount; }
int NewtonWorldGetConstraintCount(const NewtonWorld*) { return 2; }
// Null for a world without bodies, which ends a walk before it begins.
NewtonBody* NewtonWorldGetFirstBody(const NewtonWorld* world) {
  return reinterpret_cast<NewtonBody*>(W(world).firstBody);
}
NewtonBody* NewtonWorldGetNextBody(const NewtonWorld*, const NewtonBody* body) {
  return reinterpret_cast<NewtonBody*>(B(body).next);
}
int NewtonBodyGetFreezeState(const NewtonBody* body) { return B(body).frozen; }
int NewtonBodyGetSleepState(const NewtonBody* body) { return B(body).sleeping; }
int NewtonBodyGetAutoSleep(const NewtonBody* body) { return B(body).autoSleep; }
// Writes through all four pointers without a check, so none may be null. Only the mass comes from
// the body; the inertia is a fixed 1 on each axis.
void NewtonBodyGetMassMatrix(const NewtonBody* body, float* mass, float* ixx, float* iyy, float* izz) {
  *mass = B(body).mass;
  *ixx = *iyy = *izz = 1;
}

int NewtonCollisionCollide(const NewtonWorld*, int maxSize, const NewtonCollision*, const float*,
                           const NewtonCollision*, const float*, float*, float*, float*, int threadIndex) {
  g_calls.collideThreadIndex = threadIndex;
  // Depends on an argument, so one call shows both that maxSize arrived and that the result came
  // back: 8 gives 7. The contact arrays are left untouched despite the count.
  return maxSize - 1;
}
int NewtonCollisionPointDistance(const NewtonWorld*, const float*, const NewtonCollision*, const float*, float*, float*,
                                 int threadIndex) {
  g_calls.pointDistanceThreadIndex = threadIndex;
  return 1;
}
float NewtonCollisionRayCast(const NewtonCollision*, const float* p0, const float*, float*, int*) {
  g_calls.rayP0 = p0;
  // Exact in binary, so a test may compare it for equality.
  return 0.75f;
}
void NewtonWorldRayCast(const NewtonWorld*, const float* p0, const float*, void*, void*, void*) { g_calls.rayP0 = p0; }
void NewtonWorldForEachBodyInAABBDo(const NewtonWorld*, const float* p0, const float*, void*, void*) {
  g_calls.rayP0 = p0;
}
// The vector setters keep the pointer and count the call but leave the body as it was, so reading
// a body afterwards shows no effect.
void NewtonBodySetMatrix(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
void NewtonBodySetVelocity(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
void NewtonBodySetOmega(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
// Only records the state; the body's frozen field keeps its value.
void NewtonBodySetFreezeState(const NewtonBody*, int state) { g_calls.lastState = state; }
void NewtonBodySetAutoSleep(const NewtonBody*, int state) { g_calls.lastState = state; }
void NewtonBodyAddForce(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
void NewtonBodySetForce(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
void NewtonBodyAddTorque(const NewtonBody*, const float* v) {
  g_calls.vectorCalls += 1;
  g_calls.lastVector = v;
}
NewtonBody* NewtonCreateBody(const NewtonWorld*, const NewtonCollision*, const float* matrix) {
  g_calls.created += 1;
  // Hands the matrix pointer back as the body, so a test can recognise the result without anything
  // being allocated. It is not a FakeNewtonBody and must not be given to the exports that read
  // one.
  return reinterpret_cast<NewtonBody*>(const_cast<float*>(matrix));
}
// Counts only: the body is neither freed nor taken out of the world's list, and both remain the
// test's business.
void NewtonDestroyBody(const NewtonWorld*, const NewtonBody*) { g_calls.destroyed += 1; }
