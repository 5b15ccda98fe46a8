/*
 * Calls chosen vtable slots in each phase of a frame and counts the calls that arrive.
 * MakeVirtualCalls picks the points for a phase, CallPointTimes takes object and slot from
 * kPoints, and CallSlot reads the function from the vtable; the game_VirtualCall functions end in
 * Reached, which counts per point and checks the object. The tick and render phases also hand a
 * job to one worker thread and wait for it. The summary prints calls made beside calls reached, so
 * a call that a replaced slot swallows shows as a difference.
 */
#include "standin/engine/virtual_calls.h"

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "standin/engine/glew_calls.h"
#include "standin/engine/run_state.h"
#include "standin/sdl2/sdl_api.h"

extern "C" {
extern const void* const game_vtable_cLowLevelSystemSDL[];
extern const void* const game_vtable_cResources[];
extern const void* const game_vtable_cLuxMapHandler[];
extern const void* const game_vtable_cSoundHandler[];
extern const void* const game_vtable_cLuxEffectHandler[];
extern const void* const game_vtable_cRendererDeferred[];
extern const void* const game_vtable_cPostEffectComposite[];
extern const void* const game_vtable_cFrameBufferGL[];
extern const void* const game_vtable_cAINodeContainer[];
extern const void* const game_vtable_cWorld[];
extern const void* const game_vtable_cLuxProp_Lamp[];
extern const void* const game_vtable_cLuxProp_Lamp_58[];
}

namespace standin {
namespace {

// An object of a class with one vtable.
struct alignas(16) PlainObject {
  const void* const* vtable;
  std::uint8_t fields[0x48];
};

// cLuxProp_Lamp: iLuxProp at 0, iLuxCollideCallbackContainer at 0x58.
struct alignas(16) Lamp {
  const void* const* vtable;
  std::uint8_t propFields[0x50];
  // The first vtable pointer takes 8 bytes and propFields 0x50, which puts this one at 0x58.
  const void* const* collideVtable;
  std::uint8_t collideFields[0x28];
};
static_assert(offsetof(Lamp, collideVtable) == 0x58);

PlainObject g_system{game_vtable_cLowLevelSystemSDL, {}};
PlainObject g_resources{game_vtable_cResources, {}};
PlainObject g_mapHandler{game_vtable_cLuxMapHandler, {}};
PlainObject g_soundHandler{game_vtable_cSoundHandler, {}};
PlainObject g_effectHandler{game_vtable_cLuxEffectHandler, {}};
PlainObject g_renderer{game_vtable_cRendererDeferred, {}};
PlainObject g_composite{game_vtable_cPostEffectComposite, {}};
PlainObject g_frameBuffer{game_vtable_cFrameBufferGL, {}};
PlainObject g_nodeContainer{game_vtable_cAINodeContainer, {}};
PlainObject g_world{game_vtable_cWorld, {}};
Lamp g_lamp{game_vtable_cLuxProp_Lamp, {}, game_vtable_cLuxProp_Lamp_58, {}};

// What each counting slot is called on: the object (or sub-object) and slot.
enum Point {
  // The order has to match kPoints, which is indexed by these values; kPointCount stays last
  // because it sizes the arrays and ends the summary loop.
  kOutsidePoint, kEnginePoint, kTickPoint, kVariablePoint, kDrawPoint, kRenderPoint, kCallbackPoint, kPresentPoint,
  kWorkerTickPoint, kWorkerRenderPoint,
  kLamp21, kLamp32, kLamp46, kLampCollide21, kLampCollide32, kLampCollide46,
  kPointCount
};

struct CallPoint {
  const char* key;   // in the summary
  // For the lamp_collide points this is the address of collideVtable, so the read at offset 0
  // finds the second vtable.
  void* self;        // what the slot is called on
  int slot;
};

const CallPoint kPoints[kPointCount] = {
    {"vcalls_outside", &g_system, 7},          {"vcalls_engine", &g_resources, 9},
    {"vcalls_tick", &g_mapHandler, 11},        {"vcalls_variable", &g_soundHandler, 3},
    {"vcalls_draw", &g_effectHandler, 6},      {"vcalls_render", &g_renderer, 30},
    {"vcalls_callback", &g_composite, 4},      {"vcalls_present", &g_frameBuffer, 2},
    {"vcalls_worker_tick", &g_nodeContainer, 8}, {"vcalls_worker_render", &g_world, 14},
    {"lamp_21", &g_lamp, 21},                  {"lamp_32", &g_lamp, 32},
    {"lamp_46", &g_lamp, 46},                  {"lamp_collide_21", &g_lamp.collideVtable, 21},
    {"lamp_collide_32", &g_lamp.collideVtable, 32}, {"lamp_collide_46", &g_lamp.collideVtable, 46},
};

std::atomic<std::uint64_t> g_reached[kPointCount];
std::atomic<std::uint64_t> g_made{0};
std::atomic<std::uint64_t> g_wrongObjects{0};
std::atomic<std::uint64_t> g_sdlTick{0};
std::atomic<std::uint64_t> g_sdlWorker{0};

using SlotFunction = std::uint64_t (*)(void* self);

// Through the object's vtable as it is now: a patched slot takes the call.
std::uint64_t CallSlot(void* self, int slot) {
  // Both reads are volatile so that neither pointer is kept from an earlier call; a slot replaced
  // between two turns of a loop takes effect at the next turn.
  const auto* vtable = *static_cast<const std::uintptr_t* const volatile*>(self);
  const std::uintptr_t function = static_cast<const volatile std::uintptr_t*>(vtable)[slot];
  return reinterpret_cast<SlotFunction>(function)(self);
}

void CallPointTimes(Point point, int times) {
  for (int i = 0; i < times; ++i) CallSlot(kPoints[point].self, kPoints[point].slot);
  // Added after the calls, in one step; the sum over g_reached equals this total when each call
  // arrived once.
  g_made.fetch_add(static_cast<std::uint64_t>(times), std::memory_order_relaxed);
}

std::uint64_t Reached(Point point, void* self) {
  // A wrong object is counted in addition: the call still adds to its point.
  if (self != kPoints[point].self) g_wrongObjects.fetch_add(1, std::memory_order_relaxed);
  g_reached[point].fetch_add(1, std::memory_order_relaxed);
  // The point's number goes back as the result, so each slot returns a value of its own; CallSlot
  // passes it on and CallPointTimes drops it.
  return point;
}

void WorkerTickJob() {
  CallPointTimes(kWorkerTickPoint, CurrentRun().options.vcalls);
  SDL_GL_GetCurrentContext();
  g_sdlWorker.fetch_add(1, std::memory_order_relaxed);
}

void WorkerRenderJob() {
  CallPointTimes(kWorkerRenderPoint, CurrentRun().options.vcalls);
  CallGlewPointers(GlewCaller::kWorker);
}

// Held for a whole job, since g_job and the two events serve one caller at a time.
SRWLOCK g_workerLock = SRWLOCK_INIT;
HANDLE g_request = nullptr;
HANDLE g_done = nullptr;
// Written before g_request is set and read by the worker after it wakes, so the event orders the
// two accesses.
void (*g_job)() = nullptr;

DWORD WINAPI CallWorker(void*) {
  // The loop has no exit: the thread waits for its next job until the process ends.
  for (;;) {
    WaitForSingleObject(g_request, INFINITE);
    g_job();
    SetEvent(g_done);
  }
}

}  // namespace

// A job must not call this itself: the first caller holds the lock while it waits for that job, so
// neither would go on.
void RunOnCallWorker(void (*job)()) {
  AcquireSRWLockExclusive(&g_workerLock);
  if (!g_request) {
    // Both events reset themselves: each SetEvent lets one wait through and then clears, so a
    // finished job can't satisfy the wait for the next one.
    g_request = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Closing the handle leaves the thread running; nothing here waits for its end.
    if (HANDLE thread = CreateThread(nullptr, 0, CallWorker, nullptr, 0, nullptr)) CloseHandle(thread);
  }
  g_job = job;
  SetEvent(g_request);
  WaitForSingleObject(g_done, INFINITE);
  ReleaseSRWLockExclusive(&g_workerLock);
}

void MakeVirtualCalls(CallPhase phase) {
  const int n = CurrentRun().options.vcalls;
  // With no calls asked for, the SDL and worker steps of the tick and render phases are skipped
  // too.
  if (n == 0) return;
  switch (phase) {
    case CallPhase::kOutside: return CallPointTimes(kOutsidePoint, n);
    case CallPhase::kEngine: return CallPointTimes(kEnginePoint, n);
    case CallPhase::kVariable: return CallPointTimes(kVariablePoint, n);
    case CallPhase::kDraw: return CallPointTimes(kDrawPoint, n);
    case CallPhase::kCallback: return CallPointTimes(kCallbackPoint, n);
    case CallPhase::kPresent: return CallPointTimes(kPresentPoint, n);
    case CallPhase::kTick:
      // With 3 calls per point a tick makes 3 here, 6 x 3 = 18 on the lamp and 3 on the worker, 24
      // in all.
      CallPointTimes(kTickPoint, n);
      for (Point lamp : {kLamp21, kLamp32, kLamp46, kLampCollide21, kLampCollide32, kLampCollide46})
        CallPointTimes(lamp, n);
      SDL_GL_GetCurrentContext();
      g_sdlTick.fetch_add(1, std::memory_order_relaxed);
      return RunOnCallWorker(WorkerTickJob);
    case CallPhase::kRender:
      CallPointTimes(kRenderPoint, n);
      return RunOnCallWorker(WorkerRenderJob);
  }
}

void PrintVirtualCallSummary() {
  std::printf("standin:");
  for (int point = 0; point < kPointCount; ++point)
    std::printf(" %s=%llu", kPoints[point].key, (unsigned long long)g_reached[point].load());
  const GlewCounts glew = ReadGlewCounts();
  std::printf(
      " vcalls_made=%llu vcall_wrong_objects=%llu sdl_gl_tick=%llu sdl_gl_worker=%llu glew_inits=%llu "
      "glew_calls_render=%llu glew_calls_worker=%llu glew_reached=%llu\n",
      (unsigned long long)g_made.load(), (unsigned long long)g_wrongObjects.load(),
      (unsigned long long)g_sdlTick.load(), (unsigned long long)g_sdlWorker.load(), (unsigned long long)glew.inits,
      (unsigned long long)glew.render, (unsigned long long)glew.worker, (unsigned long long)glew.reached);
}

}  // namespace standin

using namespace standin;

// The counting slots (game_classes.S).
extern "C" std::uint64_t game_VirtualCall_Outside(void* self) { return Reached(kOutsidePoint, self); }
extern "C" std::uint64_t game_VirtualCall_Engine(void* self) { return Reached(kEnginePoint, self); }
extern "C" std::uint64_t game_VirtualCall_Tick(void* self) { return Reached(kTickPoint, self); }
extern "C" std::uint64_t game_VirtualCall_Variable(void* self) { return Reached(kVariablePoint, self); }
extern "C" std::uint64_t game_VirtualCall_Draw(void* self) { return Reached(kDrawPoint, self); }
extern "C" std::uint64_t game_VirtualCall_Render(void* self) { return Reached(kRenderPoint, self); }
extern "C" std::uint64_t game_VirtualCall_Callback(void* self) { return Reached(kCallbackPoint, self); }
extern "C" std::uint64_t game_VirtualCall_Present(void* self) { return Reached(kPresentPoint, self); }
extern "C" std::uint64_t game_VirtualCall_WorkerTick(void* self) { return Reached(kWorkerTickPoint, self); }
extern "C" std::uint64_t game_VirtualCall_WorkerRender(void* self) { return Reached(kWorkerRenderPoint, self); }
extern "C" std::uint64_t game_VirtualCall_Lamp21(void* self) { return Reached(kLamp21, self); }
extern "C" std::uint64_t game_VirtualCall_Lamp32(void* self) { return Reached(kLamp32, self); }
extern "C" std::uint64_t game_VirtualCall_Lamp46(void* self) { return Reached(kLamp46, self); }
// For the collide slots self is the lamp's address plus 0x58, which is what kPoints holds for
// them.
extern "C" std::uint64_t game_VirtualCall_LampCollide21(void* self) { return Reached(kLampCollide21, self); }
extern "C" std::uint64_t game_VirtualCall_LampCollide32(void* self) { return Reached(kLampCollide32, self); }
extern "C" std::uint64_t game_VirtualCall_LampCollide46(void* self) { return Reached(kLampCollide46, self); }
