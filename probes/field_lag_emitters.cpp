/*
 * Gives particle emitters their older particles while a frame is rendered. Take copies an
 * emitter's pointer array, particle bytes and count into a stage; Apply first saves what it will
 * overwrite, then writes the older stage's copy; RestoreAll puts the saved state back. Buffers
 * belong to the table slots, grow as needed and are freed by the destructor, so frames reuse them.
 */
#include "probes/field_lag_emitters.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "probes/field_path.h"

namespace tamrisk {
namespace {

using namespace emitter_layout;

// Grows a buffer that is kept between frames; false (buffer unchanged) when there is no room.
bool Grow(uint8_t*& buffer, size_t& bytes, size_t needed) {
  if (needed <= bytes) return true;
  void* grown = std::realloc(buffer, needed);
  if (grown == nullptr) return false;
  buffer = static_cast<uint8_t*>(grown);
  bytes = needed;
  return true;
}

uint64_t PointerAt(const uint8_t* bytes, size_t index) {
  uint64_t pointer;
  std::memcpy(&pointer, bytes + index * 8, 8);
  return pointer;
}

// A saved buffer holds the pointer array first, then one record per particle: 8 bytes of address
// and kParticleBytes of content. Addresses come from these records, not from the array in the
// game.
void Restore(const SavedEmitter& saved, const HostMemory& memory) {
  if (saved.pointerCount > 0) memory.Write(saved.array, saved.buffer, size_t{saved.pointerCount} * 8);
  const uint8_t* particle = saved.buffer + size_t{saved.pointerCount} * 8;
  for (uint32_t i = 0; i < saved.particleCount; ++i, particle += 8 + kParticleBytes)
    memory.Write(PointerAt(particle, 0), particle + 8, kParticleBytes);
  memory.Write(saved.emitter + kParticleCount, &saved.count, sizeof saved.count);
}

}  // namespace

EmitterSnapshots::~EmitterSnapshots() {
  for (auto& stage : stages_)
    for (size_t i = 0; i < stage.size(); ++i) std::free(stage[i].buffer);
  for (size_t i = 0; i < saved_.size(); ++i) std::free(saved_[i].buffer);
}

bool EmitterSnapshots::Allocate(const TableAllocator& allocator, uint32_t capacity) {
  return stages_[0].Allocate(allocator, capacity) && stages_[1].Allocate(allocator, capacity) &&
         saved_.Allocate(allocator, capacity);
}

void EmitterSnapshots::Take(int stage, uint32_t entry, uint64_t emitter, const HostMemory& memory) {
  EmitterSnapshot& snapshot = stages_[stage][entry];
  // Stays 0 on each early return, so Apply never uses a half-filled snapshot.
  snapshot.valid = 0;
  uint64_t array = 0;
  uint32_t count = 0;
  if (!memory.ReadValue(emitter + kParticleArray, array) || !memory.ReadValue(emitter + kParticleCount, count) ||
      count > kMaxParticles)
    return;
  // Room for one pointer and one particle's bytes each: a count of 0 needs no buffer and still
  // gives a valid snapshot.
  if (!Grow(snapshot.buffer, snapshot.bufferBytes, size_t{count} * (8 + kParticleBytes))) return;
  if (count > 0 && !memory.Read(array, snapshot.buffer, size_t{count} * 8)) return;
  uint8_t* particle = snapshot.buffer + size_t{count} * 8;
  for (uint32_t i = 0; i < count; ++i, particle += kParticleBytes) {
    const uint64_t pointer = PointerAt(snapshot.buffer, i);
    if (pointer < kLowestObjectAddress || !memory.Read(pointer, particle, kParticleBytes)) return;
  }
  snapshot.array = array;
  snapshot.count = count;
  snapshot.valid = 1;
}

bool EmitterSnapshots::Apply(int older, int newer, uint32_t entry, uint64_t emitter, const HostMemory& memory,
                             uint32_t& particles) {
  const EmitterSnapshot& old = stages_[older][entry];
  const EmitterSnapshot& now = stages_[newer][entry];
  if (!old.valid || !now.valid || old.array != now.array || savedCount_ >= saved_.size()) return false;

  SavedEmitter& saved = saved_[savedCount_];
  uint32_t count = 0;
  if (!memory.ReadValue(emitter + kParticleCount, count) || count > kMaxParticles) return false;
  // Covers both the live slots and those about to be written: 3 live and 5 older particles save 5
  // slots, 4 live and 2 older save 4.
  const uint32_t pointerCount = std::max(count, old.count);
  if (!Grow(saved.buffer, saved.bufferBytes, size_t{pointerCount} * 8 + size_t{old.count} * (8 + kParticleBytes)))
    return false;
  if (pointerCount > 0 && !memory.Read(old.array, saved.buffer, size_t{pointerCount} * 8)) return false;
  uint8_t* particle = saved.buffer + size_t{pointerCount} * 8;
  // Saves the present bytes of the older particles, which the live array need not point to any
  // more. A failure here leaves the emitter as it was, since nothing has been written yet.
  for (uint32_t i = 0; i < old.count; ++i, particle += 8 + kParticleBytes) {
    const uint64_t target = PointerAt(old.buffer, i);
    std::memcpy(particle, &target, 8);
    if (!memory.Read(target, particle + 8, kParticleBytes)) return false;
  }
  saved.emitter = emitter;
  saved.array = old.array;
  saved.count = count;
  saved.pointerCount = pointerCount;
  saved.particleCount = old.count;

  bool written = old.count == 0 || memory.Write(old.array, old.buffer, size_t{old.count} * 8);
  const uint8_t* bytes = old.buffer + size_t{old.count} * 8;
  for (uint32_t i = 0; written && i < old.count; ++i, bytes += kParticleBytes)
    written = memory.Write(PointerAt(old.buffer, i), bytes, kParticleBytes);
  written = written && memory.Write(emitter + kParticleCount, &old.count, sizeof old.count);
  // A failure part of the way through is undone at once; the slot is not counted, and the next
  // emitter reuses it.
  if (!written) {
    Restore(saved, memory);
    return false;
  }
  ++savedCount_;
  particles = old.count;
  return true;
}

void EmitterSnapshots::RestoreAll(const HostMemory& memory) {
  for (uint32_t i = 0; i < savedCount_; ++i) Restore(saved_[i], memory);
  savedCount_ = 0;
}

}  // namespace tamrisk
