#pragma once
// Lag mode's particle state of hpl::cParticleEmitter_UserData objects: per
// stage and object the emitter's particle pointer array, the particle count and
// the bytes of every particle. When two consecutive snapshots hold the same
// array, the older particles are put into the emitter for rendering and the
// emitter's own state is saved to be put back afterwards.
#include <cstdint>

#include "probes/field_memory.h"

namespace tamrisk {

namespace emitter_layout {
constexpr uint32_t kParticleArray = 488;
constexpr uint32_t kParticleCount = 512;
constexpr uint32_t kParticleBytes = 248;
constexpr uint32_t kMaxParticles = 65536;
}  // namespace emitter_layout

// Zero is an empty entry. The buffer holds the particle pointers, then their bytes.
struct EmitterSnapshot {
  uint64_t array;
  uint32_t count;
  uint32_t valid;
  uint8_t* buffer;
  size_t bufferBytes;
};

// An emitter's state before the older particles went in.
struct SavedEmitter {
  uint64_t emitter;
  uint64_t array;
  uint32_t count;          // the emitter's particle count
  uint32_t pointerCount;   // array elements saved: the larger of both counts
  uint32_t particleCount;  // particles written over, each saved with its address
  uint8_t* buffer;
  size_t bufferBytes;
};

class EmitterSnapshots {
 public:
  EmitterSnapshots() = default;
  EmitterSnapshots(const EmitterSnapshots&) = delete;
  EmitterSnapshots& operator=(const EmitterSnapshots&) = delete;
  ~EmitterSnapshots();

  bool Allocate(const TableAllocator& allocator, uint32_t capacity);

  void Clear(int stage, uint32_t entry) { stages_[stage][entry].valid = 0; }
  // Every read guarded; a fault, a count above 65536 or a particle pointer
  // below 0x10000 leaves the entry without a snapshot.
  void Take(int stage, uint32_t entry, uint64_t emitter, const HostMemory& memory);
  bool Valid(int stage, uint32_t entry) const { return stages_[stage][entry].valid != 0; }

  // When both stages hold snapshots of the same array: saves the emitter's
  // state and writes the older stage's pointers, particles and count into it.
  // False when there is nothing to apply, or the state cannot be saved or
  // written (a part written is put back at once).
  bool Apply(int older, int newer, uint32_t entry, uint64_t emitter, const HostMemory& memory, uint32_t& particles);

  // Puts every saved emitter state back and forgets them.
  void RestoreAll(const HostMemory& memory);
  uint32_t SavedCount() const { return savedCount_; }

 private:
  ZeroedTable<EmitterSnapshot> stages_[2];
  ZeroedTable<SavedEmitter> saved_;
  uint32_t savedCount_ = 0;
};

}  // namespace tamrisk
