#pragma once
// The game's calls through the vtables of its engine and game objects
// (--vcalls N): in each phase of a frame N calls of one object's slot, in
// every tick also the calls of a lamp entity through both of its vtables, and
// calls on the game's call worker while the tick or RenderAll waits for it.
// Every call reads the vtable pointer from the object and the slot from the
// vtable, so a replaced slot is honoured. The slots' functions count the calls
// that reach them, for the summary.
namespace standin {

// Where in the frame the calls are made; each place calls a slot of its own.
enum class CallPhase { kOutside, kEngine, kTick, kVariable, kDraw, kRender, kCallback, kPresent };

// --vcalls calls for the phase (nothing without --vcalls). kTick and kRender
// also have the call worker make its calls while this thread waits; kTick
// asks SDL for the current GL context here and on the worker.
void MakeVirtualCalls(CallPhase phase);

// Runs job on the game's call worker (started on first use) and waits for it.
void RunOnCallWorker(void (*job)());

// "standin: vcalls_outside= ... sdl_gl_tick= sdl_gl_worker= glew_inits= ..."
void PrintVirtualCallSummary();

}  // namespace standin
