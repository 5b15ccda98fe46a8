// The Newton probe installed in this process against the fake Newton.dll
// (imported, so loaded before the test starts) and a fake host whose four
// physics callbacks have the supported build's first bytes. The cases run in
// order over one installation: hooks are never removed.
#include <windows.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"
#include "core/wide_text.h"
#include "host/hook_installer.h"
#include "probes/newton_counters.h"
#include "probes/newton_probe.h"
#include "profiler/clock.h"
#include "profiler/profiler_api.h"
#include "profiler/window_reports.h"
#include "profiler/zone_tls_win.h"
#include "tests/probes/fake_newton.h"

namespace tamrisk {
namespace {

using namespace newton;

// The recorders the fake callbacks call after their prologue, with the
// registers the callback received.
struct CallbackCalls {
  // Whichever pointer the callback takes first: the body, the material or the joint.
  const void* first = nullptr;
  // Stays 0 for the transform and overlap callbacks, which have no step.
  float step = 0;
  int threadIndex = 0;
  int calls = 0;
};
CallbackCalls g_force, g_transform, g_overlap, g_contact;

void RecordForce(const void* body, float step, int threadIndex) {
  // The list is evaluated before the assignment, so the old count is read and raised while the
  // other fields take the latest call's values.
  g_force = {body, step, threadIndex, g_force.calls + 1};
}
void RecordTransform(const void* body, const float*, int threadIndex) {
  g_transform = {body, 0, threadIndex, g_transform.calls + 1};
}
int RecordOverlap(const void* material, const void*, const void*, int threadIndex) {
  g_overlap = {material, 0, threadIndex, g_overlap.calls + 1};
  // A value that the overlap test can recognize when it comes back through the hook.
  return 7;
}
void RecordContact(const void* joint, float step, int threadIndex) {
  g_contact = {joint, step, threadIndex, g_contact.calls + 1};
}

using ForceFn = void (*)(const void*, float, int);
using TransformFn = void (*)(const void*, const float*, int);
using OverlapFn = int (*)(const void*, const void*, const void*, int);
using ContactFn = void (*)(const void*, float, int);

// The game's callbacks: the build's first bytes, a call through a pointer to
// the recorder (the transform callback's own `FF 15`), the matching epilogue.
class FakeHost {
 public:
  // All four lie within 0x3000 bytes of kFirstRva, so they fit in the one region allocated below.
  static constexpr uint32_t kForceRva = 0x739FE0, kTransformRva = 0x739D90, kOverlapRva = 0x73AFA0,
                            kContactRva = 0x73AAA0;
  static constexpr uint32_t kFirstRva = 0x739000;

  FakeHost() {
    // Writable so the stubs and later hook patches can be written, executable so they can run. The
    // mapping is kept for the rest of the process, because the hooks in it are never removed.
    region_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 0x3000, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
    // 0xCC is the breakpoint instruction, so control that strays outside a stub traps at once.
    std::memset(region_, 0xCC, 0x3000);
    Place(kForceRva,
          {0x40, 0x55, 0x56, 0x41, 0x56, 0x48, 0x8D, 0x6C, 0x24, 0xB9, 0x48, 0x81, 0xEC, 0xA0, 0x00, 0x00, 0x00},
          reinterpret_cast<void*>(&RecordForce),
          {0x48, 0x81, 0xC4, 0xA0, 0x00, 0x00, 0x00, 0x41, 0x5E, 0x5E, 0x5D, 0xC3});
    // Its own bytes end in the call's opcode.
    Place(kTransformRva, {0x40, 0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0xDA},
          reinterpret_cast<void*>(&RecordTransform), {0x48, 0x83, 0xC4, 0x20, 0x5B, 0xC3});
    Place(kOverlapRva, {0x48, 0x89, 0x5C, 0x24, 0x08, 0x48, 0x89, 0x74, 0x24, 0x10, 0x48,
                        0x89, 0x7C, 0x24, 0x18, 0x41, 0x56, 0x48, 0x83, 0xEC, 0x40},
          reinterpret_cast<void*>(&RecordOverlap), {0x48, 0x83, 0xC4, 0x40, 0x41, 0x5E, 0x48, 0x8B, 0x5C, 0x24, 0x08,
                                                    0x48, 0x8B, 0x74, 0x24, 0x10, 0x48, 0x8B, 0x7C, 0x24, 0x18, 0xC3});
    Place(kContactRva, {0x48, 0x8B, 0xC4, 0x48, 0x89, 0x48, 0x08, 0x55, 0x53, 0x56, 0x57, 0x41, 0x55, 0x41,
                        0x56, 0x41, 0x57, 0x48, 0x8D, 0x68, 0xA1, 0x48, 0x81, 0xEC, 0xE0, 0x00, 0x00, 0x00},
          reinterpret_cast<void*>(&RecordContact),
          {0x48, 0x81, 0xC4, 0xE0, 0x00, 0x00, 0x00, 0x41, 0x5F, 0x41, 0x5E, 0x41, 0x5D, 0x5F, 0x5E, 0x5B, 0x5D, 0xC3});
    // The stubs were written as data; the flush makes sure the processor doesn't run stale bytes
    // at these addresses.
    FlushInstructionCache(GetCurrentProcess(), region_, 0x3000);
  }

  // The pretended module base, chosen so that Base() + rva lands in the region: kForceRva 0x739FE0
  // falls at region_ + 0xFE0. Only addresses from kFirstRva up to 0x3000 bytes beyond it belong to
  // the region; the base itself does not.
  uintptr_t Base() const { return reinterpret_cast<uintptr_t>(region_) - kFirstRva; }
  template <typename Fn>
  Fn At(uint32_t rva) const {
    return reinterpret_cast<Fn>(Base() + rva);
  }

 private:
  // Joins the first bytes, the indirect call and the epilogue into one stub and copies it to its
  // address. The prologue is taken by value because it is extended in place.
  void Place(uint32_t rva, std::vector<uint8_t> prologue, void* recorder, const std::vector<uint8_t>& epilogue) {
    uint8_t* at = reinterpret_cast<uint8_t*>(Base() + rva);
    // The recorder's address sits in the last bytes of the region, one slot per callback.
    uint8_t* slot = region_ + 0x2F00 + 8 * slots_++;
    std::memcpy(slot, &recorder, 8);
    prologue.insert(prologue.end(), {0xFF, 0x15});
    // The processor adds the displacement to the address after the call instruction. The opcode is
    // already in the vector, so only the 4 displacement bytes are still to be added. For the
    // transform callback, 9 + 2 + 4 = 15 bytes from 0xD90 give 0xD9F, and its slot at 0x2F08 is
    // 0x2169 further on.
    const int32_t disp = static_cast<int32_t>(slot - (at + prologue.size() + 4));
    const auto* d = reinterpret_cast<const uint8_t*>(&disp);
    prologue.insert(prologue.end(), d, d + 4);
    prologue.insert(prologue.end(), epilogue.begin(), epilogue.end());
    std::memcpy(at, prologue.data(), prologue.size());
  }

  uint8_t* region_ = nullptr;
  // Raised by each Place call, so the order of the calls in the constructor decides which slot a
  // recorder gets.
  int slots_ = 0;
};

// The process id in the name keeps test processes running side by side from sharing a log.
// GetTempPathW ends its result with a backslash, so the name follows directly.
std::wstring TempPath(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name + std::to_wstring(GetCurrentProcessId()) + L".log";
}

std::string ReadWhole(const std::wstring& path) {
  // Sharing write and delete access lets the file be read while the logger still has it open. The
  // bytes come back untranslated, so the CR LF endings that the tests search for are kept. A file
  // that can't be opened reads as empty text.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::string text;
  if (file == INVALID_HANDLE_VALUE) return text;
  char chunk[4096];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
  CloseHandle(file);
  return text;
}

int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const NewtonWorld* Handle(FakeNewtonWorld& world) { return reinterpret_cast<const NewtonWorld*>(&world); }

// All state is static and builds up from case to case: the first case installs the hooks, the
// second sets three threads, and the fourth names the main thread. A case run alone or in another
// order doesn't meet its expectations. Most counter checks therefore compare a snapshot taken at
// the start of the case with one taken at its end.
class NewtonProbeLive : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One tick per nanosecond.
    SetClockFrequency(1e9, true);
    logPath_ = new std::wstring(TempPath(L"tamrisk_newton_probe_"));
    // Process ids are reused, so a leftover log could bear this name and upset the line counts.
    DeleteFileW(logPath_->c_str());
    ASSERT_TRUE(OpenLog(*logPath_));
    std::wstring reason;
    ASSERT_TRUE(HookInit(reason)) << WideToUtf8(reason);
    host_ = new FakeHost;
    // The bodies form a chain that ends in null. Mass 0 makes the first one static, so its flags
    // must not reach the dynamic tallies; the other two are set so that frozen, sleeping and
    // autosleep off each come to exactly 1 in the census.
    bodies_[0] = {0, 1, 1, 0, &bodies_[1]};  // static, though frozen and asleep
    bodies_[1] = {3, 1, 0, 1, &bodies_[2]};
    bodies_[2] = {2, 0, 1, 0, nullptr};
    world_.threads = 1;
    world_.firstBody = &bodies_[0];
    world_.bodyCount = 3;
  }

  static std::string Log() { return ReadWhole(*logPath_); }
  static NewtonSnapshot Snapshot() { return ReadNewtonSnapshot(); }

  static inline std::wstring* logPath_ = nullptr;
  static inline FakeHost* host_ = nullptr;
  static inline FakeNewtonBody bodies_[3] = {};
  static inline FakeNewtonWorld world_ = {};
};

TEST_F(NewtonProbeLive, InstallsTwentyFourHooksWithoutTheMissingExport) {
  NewtonOverrides overrides;
  // Only the solver is overridden; friction and thread requests go through as asked, which the
  // next case relies on.
  overrides.solverModel = 0;
  std::wstring reason;
  // The missing export costs one counter and a warning, not the installation.
  EXPECT_EQ(InstallNewtonProbe(host_->Base(), overrides, reason), 24) << WideToUtf8(reason);
  EXPECT_NE(GetWindowReport(static_cast<int>(WindowReportSlot::kNewtonProbe)), nullptr);
  ASSERT_TRUE(EnableAllHooks(reason)) << WideToUtf8(reason);
  const std::string log = Log();
  EXPECT_NE(log.find("[INFO] Newton version 236\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[WARN] Newton probe: NewtonBodyAddImpulse not found; counter disabled\r\n"), std::string::npos)
      << log;
  // Exactly one warning also shows that no other export or callback was reported as a problem.
  EXPECT_EQ(CountOf(log, "[WARN]"), 1) << log;
}

TEST_F(NewtonProbeLive, SettersPassTheOverrideOnAndLogBothValues) {
  // The request is 1, but the override from the installation replaces it, so the world must
  // receive 0.
  NewtonSetSolverModel(Handle(world_), 1);
  EXPECT_EQ(world_.solver, 0);
  NewtonSetSolverModel(Handle(world_), 0);
  NewtonSetFrictionModel(Handle(world_), 1);
  EXPECT_EQ(world_.friction, 1);
  NewtonSetThreadsCount(Handle(world_), 3);
  EXPECT_EQ(world_.threads, 3);
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, ", requested=1, applied=0) [EXPERIMENT OVERRIDE]\r\n"), 1) << log;
  EXPECT_EQ(CountOf(log, "NewtonSetSolverModel(world="), 2) << log;
  // The line end right after the bracket leaves out lines tagged as overrides, so only the second
  // solver call, where the request equals the override, matches.
  EXPECT_EQ(CountOf(log, ", requested=0, applied=0)\r\n"), 1) << log;
  EXPECT_EQ(CountOf(log, "NewtonSetThreadsCount(world="), 1) << log;
  const AppliedValues applied = Snapshot().applied;
  EXPECT_EQ(applied.solver, 0);
  EXPECT_EQ(applied.friction, 1);
  // No case sets the platform, so it keeps the -2 that a fresh snapshot holds.
  EXPECT_EQ(applied.platform, -2);
  // This request stays on record: the thread count case below expects to return to 3.
  EXPECT_EQ(applied.requestedThreads, 3);
  EXPECT_EQ(applied.appliedThreads, 3);
}

TEST_F(NewtonProbeLive, UpdatesPassTheStepAndSetTheClockOnce) {
  const NewtonSnapshot before = Snapshot();
  // The same scale as the clock under test, cut to 32 bits. Unsigned subtraction keeps the later
  // comparison right across a wrap, and the added 0x10000 admits a reading slightly before t0:
  // 0x10 too early becomes 0xFFF0 instead of a huge number.
  const uint32_t t0 = static_cast<uint32_t>(ReadTsc() >> 4);
  NewtonUpdate(Handle(world_), 1.0f / 60);
  const uint32_t t1 = static_cast<uint32_t>(ReadTsc() >> 4);
  EXPECT_EQ(world_.lastStep, 1.0f / 60);
  ASSERT_NE(world_.clock, nullptr);
  // Between the readings around the update (with room for cores whose counters differ a little).
  EXPECT_LE(static_cast<uint32_t>(world_.clockReading - t0 + 0x10000u), t1 - t0 + 0x20000u) << "the TSC / 16";
  // Short enough to count as a tiny step, unlike 1/60, so two updates raise tinySteps by one.
  NewtonUpdate(Handle(world_), 0.00009f);
  EXPECT_EQ(world_.updates, 2);
  EXPECT_EQ(world_.lastStep, 0.00009f);
  // Two updates but one call: the clock is set on the first update and not again.
  EXPECT_EQ(world_.clockSets, 1);
  const NewtonSnapshot d = Difference(Snapshot(), before);
  EXPECT_EQ(d.timed[kUpdate].calls, 2u);
  EXPECT_EQ(d.timed[kUpdate].mainCalls, 0u) << "no main thread recorded yet";
  EXPECT_EQ(d.tinySteps, 1u);
  EXPECT_EQ(d.lastStep, 0.00009f);
  // Phase and thread ticks are summed over both updates. The world has three threads since the
  // previous case, so index 2 is the last with ticks.
  EXPECT_EQ(d.phases[0], 20u);
  EXPECT_EQ(d.phases[7], 160u);
  EXPECT_EQ(d.threads[2], 204u);
  EXPECT_EQ(d.threads[3], 0u);
  // With no step thread count set, an update leaves the world's threads alone.
  EXPECT_EQ(world_.threadCallCount, 1) << "the game's own call only";
}

TEST_F(NewtonProbeLive, TimedExportsPassArgumentsAndResultsOn) {
  // This thread becomes the main thread as it begins the frame zone.
  ZoneThreadState stack{};
  TheZoneProfiler().OnBegin(stack, ThisThreadId(), "EngineLoop", ReadTsc());
  // The main thread counts from here on depend on this; in the case before, no main thread was
  // known and mainCalls stayed 0.
  ASSERT_EQ(MainThreadId(), ThisThreadId());

  const NewtonSnapshot before = Snapshot();
  const float p0[3] = {1, 2, 3}, p1[3] = {4, 5, 6};
  float normal[3];
  int attribute = 0;
  // The fake answers one less than the second argument, 16 giving 15 and later 4 giving 3, so the
  // result shows that the argument arrived and the return value came back. Of the ten arguments,
  // six travel on the stack in the Windows x64 convention; the 17 is the last of them.
  EXPECT_EQ(NewtonCollisionCollide(Handle(world_), 16, nullptr, p0, nullptr, p1, nullptr, nullptr, nullptr, 17), 15);
  EXPECT_EQ(FakeNewtonLastCalls()->collideThreadIndex, 17);
  EXPECT_EQ(NewtonCollisionRayCast(nullptr, p0, p1, normal, &attribute), 0.75f);
  // The points go in as p1, p0, and the check below compares addresses, not contents.
  NewtonWorldRayCast(Handle(world_), p1, p0, nullptr, nullptr, nullptr);
  EXPECT_EQ(FakeNewtonLastCalls()->rayP0, p1);
  // Calls from this thread must raise calls but not mainCalls, which is why collide ends at 2
  // calls and 1 main call.
  std::thread worker([&] {
    EXPECT_EQ(NewtonCollisionPointDistance(Handle(world_), p0, nullptr, p1, normal, normal, 5), 1);
    EXPECT_EQ(NewtonCollisionCollide(Handle(world_), 4, nullptr, p0, nullptr, p1, nullptr, nullptr, nullptr, -1), 3);
    NewtonWorldForEachBodyInAABBDo(Handle(world_), p0, p1, nullptr, nullptr);
  });
  // The join comes before the snapshot so that the worker's counts are complete.
  worker.join();
  EXPECT_EQ(FakeNewtonLastCalls()->pointDistanceThreadIndex, 5);
  EXPECT_EQ(FakeNewtonLastCalls()->collideThreadIndex, -1);

  const NewtonSnapshot d = Difference(Snapshot(), before);
  EXPECT_EQ(d.timed[kCollide].calls, 2u);
  EXPECT_EQ(d.timed[kCollide].mainCalls, 1u);
  EXPECT_EQ(d.timed[kCollisionRay].mainCalls, 1u);
  EXPECT_EQ(d.timed[kWorldRay].mainCalls, 1u);
  EXPECT_EQ(d.timed[kPointDistance].calls, 1u);
  EXPECT_EQ(d.timed[kPointDistance].mainCalls, 0u);
  EXPECT_EQ(d.timed[kAabbQuery].calls, 1u);
  EXPECT_EQ(d.timed[kAabbQuery].mainCalls, 0u);
  // Real durations vary, so only the relation is checked: main thread ticks are a part of all
  // ticks.
  EXPECT_GE(d.timed[kCollide].ticks, d.timed[kCollide].mainTicks);
}

TEST_F(NewtonProbeLive, CallbacksKeepTheirStepAndThreadIndex) {
  const NewtonSnapshot before = Snapshot();
  const int marker = 0;
  // The call enters at the callback's first byte, where the hook sits, and reaches the recorder
  // through the stub's own indirect call. Step and index must survive both.
  host_->At<ForceFn>(FakeHost::kForceRva)(&marker, 0.25f, 3);
  host_->At<TransformFn>(FakeHost::kTransformRva)(&marker, nullptr, 18);
  std::thread worker([&] {
    EXPECT_EQ(host_->At<OverlapFn>(FakeHost::kOverlapRva)(&marker, nullptr, nullptr, 2), 7);
    host_->At<ContactFn>(FakeHost::kContactRva)(&marker, 0.125f, 1);
  });
  worker.join();
  // An absolute count works here because no other case calls these callbacks.
  EXPECT_EQ(g_force.calls, 1);
  EXPECT_EQ(g_force.first, &marker);
  EXPECT_EQ(g_force.step, 0.25f);
  EXPECT_EQ(g_force.threadIndex, 3);
  EXPECT_EQ(g_transform.threadIndex, 18);
  EXPECT_EQ(g_overlap.threadIndex, 2);
  EXPECT_EQ(g_contact.step, 0.125f);
  EXPECT_EQ(g_contact.threadIndex, 1);

  const NewtonSnapshot d = Difference(Snapshot(), before);
  EXPECT_EQ(d.timed[kForce].calls, 1u);
  // This thread is still the main thread from the previous case.
  EXPECT_EQ(d.timed[kForce].mainCalls, 1u);
  EXPECT_EQ(d.timed[kTransform].mainCalls, 1u);
  EXPECT_EQ(d.timed[kOverlap].calls, 1u);
  EXPECT_EQ(d.timed[kOverlap].mainCalls, 0u);
  EXPECT_EQ(d.timed[kContact].calls, 1u);
}

TEST_F(NewtonProbeLive, MutationsAreCountedAndPassedOn) {
  const NewtonSnapshot before = Snapshot();
  const float v[3] = {0, 1, 0};
  const NewtonBody* body = reinterpret_cast<const NewtonBody*>(&bodies_[1]);
  // The fake's count runs on across cases, so the seven vector calls are checked as a difference.
  const int vectorCalls = FakeNewtonLastCalls()->vectorCalls;
  NewtonBodySetMatrix(body, v);
  NewtonBodySetMatrix(body, v);
  NewtonBodySetVelocity(body, v);
  NewtonBodySetOmega(body, v);
  NewtonBodyAddForce(body, v);
  NewtonBodySetForce(body, v);
  NewtonBodyAddTorque(body, v);
  EXPECT_EQ(FakeNewtonLastCalls()->vectorCalls - vectorCalls, 7);
  EXPECT_EQ(FakeNewtonLastCalls()->lastVector, v);
  // Any nonzero state would not do as proof of passing on; 2 must arrive as 2, yet it is counted
  // as one freeze. The 0 below counts as an unfreeze.
  NewtonBodySetFreezeState(body, 2);
  EXPECT_EQ(FakeNewtonLastCalls()->lastState, 2);
  NewtonBodySetFreezeState(body, 0);
  NewtonBodySetAutoSleep(body, 0);
  NewtonBodySetAutoSleep(body, 0);
  NewtonBodySetAutoSleep(body, 1);
  // The fake hands back its third argument as the new body, so the result proves that both the
  // argument and the return value pass through.
  EXPECT_EQ(NewtonCreateBody(Handle(world_), nullptr, v), reinterpret_cast<const NewtonBody*>(v));
  NewtonDestroyBody(Handle(world_), body);

  const NewtonSnapshot d = Difference(Snapshot(), before);
  // In counter order: matrix 2, velocity, omega, freeze and unfreeze 1 each, autosleep on 1 and
  // off 2, add force, set force and torque 1 each, impulse 0, created 1, destroyed 1. The impulse
  // export is missing and isn't called.
  const uint64_t expected[kPlainCount] = {2, 1, 1, 1, 1, 1, 2, 1, 1, 1, 0, 1, 1};
  for (int i = 0; i < kPlainCount; ++i) EXPECT_EQ(d.plain[i], expected[i]) << "counter " << i;
}

TEST_F(NewtonProbeLive, AStepsThreadCountIsAppliedBeforeTheNextUpdateWithoutALine) {
  // The game's own call has already logged a line, so the count is compared with this one, not
  // with zero.
  const int lines = CountOf(Log(), "NewtonSetThreadsCount(");
  SetStepThreads(2);
  NewtonUpdate(Handle(world_), 0.01f);
  // Two threads are already in force, so this update makes no further call; the three recorded
  // calls are 3 from the game, 2 from the step and 3 again.
  NewtonUpdate(Handle(world_), 0.01f);
  // Zero ends the step's own count, and the next update restores the game's request.
  SetStepThreads(0);
  NewtonUpdate(Handle(world_), 0.01f);
  ASSERT_EQ(world_.threadCallCount, 3);
  EXPECT_EQ(world_.threadCalls[1], 2);
  EXPECT_EQ(world_.threadCalls[2], 3) << "back to the game's request";
  EXPECT_EQ(CountOf(Log(), "NewtonSetThreadsCount("), lines);
  EXPECT_EQ(Snapshot().applied.appliedThreads, 3);
}

TEST_F(NewtonProbeLive, TheCensusFollowsARequestAndTheWindowReportAsksForTheNext) {
  // Earlier cases ran several updates, but none takes a census without a request.
  EXPECT_EQ(Snapshot().census.serial, 0u);
  RequestBodyCensus();
  NewtonUpdate(Handle(world_), 0.01f);
  // One request yields one census, so the serial stays at 1 after a second update.
  NewtonUpdate(Handle(world_), 0.01f);
  BodyCensus census = Snapshot().census;
  EXPECT_EQ(census.serial, 1u);
  EXPECT_EQ(census.threads, 3);
  EXPECT_EQ(census.bodies, 3);
  EXPECT_EQ(census.constraints, 2);
  EXPECT_EQ(census.staticBodies, 1);
  EXPECT_EQ(census.dynamicBodies, 2);
  EXPECT_EQ(census.dynamicFrozen, 1);
  EXPECT_EQ(census.dynamicSleeping, 1);
  EXPECT_EQ(census.dynamicAutoSleepOff, 1);

  WindowReportArgs args;
  args.windowSeconds = 5;
  args.elapsedSeconds = 5;
  args.ticks = 0;
  // Writing the window also leaves a request for the next census, which the update at the end
  // carries out.
  WriteNewtonWindow(args);
  const std::string log = Log();
  EXPECT_EQ(CountOf(log, "[INFO]   Newton: "), 1) << log;
  EXPECT_EQ(CountOf(log, "[INFO]   Newton thread us/update: t0 "), 1) << log;
  EXPECT_NE(log.find(" t2 "), std::string::npos) << "three threads in the census";
  EXPECT_EQ(CountOf(log,
                    "[INFO]   census #1: bodies 3 (static 1, dynamic 2: frozen 1, sleeping 1, autosleep off 1), "
                    "constraints 2, threads 3, solver 0, friction 1, platform -2 ("),
            1)
      << log;

  // No request is made here, so serial 2 can only come from the report.
  NewtonUpdate(Handle(world_), 0.01f);
  EXPECT_EQ(Snapshot().census.serial, 2u);
}

}  // namespace
}  // namespace tamrisk
