#pragma once
// Particle emitters (hpl::cParticleEmitter_UserData): each tick moves every
// particle on and deals the emitter's array anew from its pool, with a new
// count, so a frame drawn from an older state shows another array, other
// particle bytes and another count. The draw step (slot 1, in RenderAll)
// notes which state it found; after RenderAll the loop checks that the tick's
// state is back.
#include <cstddef>
#include <cstdint>

namespace standin {

struct Particle {
  std::uint64_t tick;               // 0: the tick that last moved it
  float position[3];                // 8
  std::uint32_t index;              // 20: its place in the pool
  std::uint8_t unused24[224];
};

struct ParticleEmitter {            // hpl::cParticleEmitter_UserData
  const void* const* vtable;
  std::uint32_t tickValue;          // 8: the tick that last dealt the array
  std::uint8_t unused12[476];
  Particle** particles;             // 488: the array of live particles
  std::uint8_t unused496[16];
  std::uint32_t count;              // 512: live particles
  std::uint8_t unused516[12];
};

static_assert(sizeof(Particle) == 248);
static_assert(offsetof(ParticleEmitter, tickValue) == 8);
static_assert(offsetof(ParticleEmitter, particles) == 488 && offsetof(ParticleEmitter, count) == 512);

// What the draw steps found: the tick's state, the previous frame's, or neither.
struct EmitterChecks {
  std::uint64_t emitters = 0;
  std::uint64_t seenCurrent = 0;
  std::uint64_t seenOlder = 0;
  std::uint64_t seenOther = 0;
  std::uint64_t afterWrong = 0;     // after RenderAll, an emitter that did not hold the tick's state
};

void CreateParticleEmitters(int count);
// Main thread, in the tick.
void MoveParticles(std::uint32_t tick);
// Main thread, before RenderAll is called: the state the frame is drawn from
// (the tick's), and the one the frame before was drawn from.
void NoteParticlesForFrame(std::uint32_t tick, std::uint32_t previousTick);
// Inside RenderAll: slot 1 of each emitter, through its vtable.
void DrawParticleEmitters();
// Main thread, after RenderAll returned.
void CheckParticlesAfterRender();
const EmitterChecks& ParticleEmitterChecks();

}  // namespace standin
