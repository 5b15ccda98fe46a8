/*
 * Rotates each emitter's pool through its array once per tick and later works out which tick's
 * state the emitter holds. Count, rotation and particle stamps all follow from the tick number, so
 * a state can be checked without keeping a copy. Emitters are created first; then each frame moves
 * them, notes its two ticks, draws through the vtable and checks again after rendering.
 */
#include "standin/engine/particle_emitters.h"

#include <vector>

#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr std::uint32_t kPool = 16;

struct EmitterRecord {
  ParticleEmitter* emitter;
  Particle* pool[kPool];
};

std::vector<EmitterRecord> g_emitters;
EmitterChecks g_checks;
std::uint32_t g_frameTick = 0;      // the tick whose state the frame is to be drawn from
std::uint32_t g_previousTick = 0;   // the one the frame before was drawn from

// Runs from 4 to 12, below kPool, and differs between neighbouring ticks: tick 8 gives 12, tick 9
// gives 4.
std::uint32_t CountFor(std::uint32_t tick) { return 4 + tick % 9; }

// The state the tick left: the array dealt from the pool at the tick's
// rotation, every particle moved in that tick.
bool Holds(const EmitterRecord& record, std::uint32_t tick) {
  const ParticleEmitter& e = *record.emitter;
  if (e.count != CountFor(tick)) return false;
  for (std::uint32_t i = 0; i < e.count; ++i) {
    const Particle* particle = e.particles[i];
    if (particle != record.pool[(i + tick) % kPool] || particle->tick != tick) return false;
  }
  return true;
}

}  // namespace

void CreateParticleEmitters(int count) {
  for (int i = 0; i < count; ++i) {
    EmitterRecord& record = g_emitters.emplace_back();
    // The emitter has its own allocation, so its address, which the draw step compares, survives
    // growth of g_emitters.
    record.emitter = new ParticleEmitter{};
    record.emitter->vtable = game_vtable_cParticleEmitter_UserData;
    record.emitter->particles = new Particle*[kPool]{};
    for (std::uint32_t p = 0; p < kPool; ++p) {
      record.pool[p] = new Particle{};
      record.pool[p]->index = p;
    }
  }
  g_checks.emitters = g_emitters.size();
  MoveParticles(0);
}

void MoveParticles(std::uint32_t tick) {
  for (EmitterRecord& record : g_emitters) {
    for (Particle* particle : record.pool) {
      particle->tick = tick;
      particle->position[1] = 0.01f * static_cast<float>(tick % 100);
    }
    ParticleEmitter& e = *record.emitter;
    e.count = CountFor(tick);
    // Fills all 16 slots, also those past the count. At tick 20 the count is 6 and slot 0 holds
    // pool[4].
    for (std::uint32_t i = 0; i < kPool; ++i) e.particles[i] = record.pool[(i + tick) % kPool];
    e.tickValue = tick;
  }
}

void NoteParticlesForFrame(std::uint32_t tick, std::uint32_t previousTick) {
  g_frameTick = tick;
  g_previousTick = previousTick;
}

void DrawParticleEmitters() {
  using Slot = void (*)(ParticleEmitter*);
  for (EmitterRecord& record : g_emitters) {
    // The volatile read fetches the table pointer from memory at each draw, so a replaced table
    // takes effect.
    const void* const* vtable = *static_cast<const void* const* volatile*>(static_cast<void*>(&record.emitter->vtable));
    reinterpret_cast<Slot>(vtable[1])(record.emitter);
  }
}

void CheckParticlesAfterRender() {
  for (const EmitterRecord& record : g_emitters)
    if (!Holds(record, g_frameTick)) g_checks.afterWrong += 1;
}

const EmitterChecks& ParticleEmitterChecks() { return g_checks; }

}  // namespace standin

using namespace standin;

// Slot 1 of hpl::cParticleEmitter_UserData: the emitter's draw step.
extern "C" void game_ParticleEmitter_Draw(ParticleEmitter* emitter) {
  for (const EmitterRecord& record : g_emitters) {
    if (record.emitter != emitter) continue;
    if (Holds(record, g_frameTick)) {
      g_checks.seenCurrent += 1;
    } else if (g_previousTick != g_frameTick && Holds(record, g_previousTick)) {
      g_checks.seenOlder += 1;
    } else {
      g_checks.seenOther += 1;
    }
  }
}
