/*
 * Puts watched fields, particle emitters and the camera back to the previous frame's state while a
 * frame is rendered, then restores them. Begin copies the present state into one of two stages and
 * writes the other stage's older bytes into the objects. RestoreFields undoes the fields and
 * emitters; End does the same if that is still to be done, returns the camera and makes the newer
 * stage the current one. The first snapshot after a gap changes no object, having no earlier one
 * to pair with.
 */
#include "probes/field_lag.h"

#include <cstring>

namespace tamrisk {
namespace {

uint64_t EightBytes(const uint8_t* bytes) {
  uint64_t value;
  std::memcpy(&value, bytes, 8);
  return value;
}

}  // namespace

bool LooksLikePointer(uint64_t value) {
  // 0x10008 counts as a pointer, 0x10004 does not, and the bits of the double 1.0,
  // 0x3FF0000000000000, lie above the range.
  return value % 8 == 0 && value >= kLowestObjectAddress && value <= 0x7FFFFFFFFFFEull;
}

void LagMode::Begin(WatchedClasses& classes, uint32_t serial, bool sessionTickCounting, const HostMemory& memory) {
  // A RenderAll that began without ending must not leave the older state in
  // the objects, nor have it taken for the newer one.
  if (taken_) End(classes, memory);
  taken_ = false;
  if (!sessionTickCounting) {
    armed_ = false;
    return;
  }
  const int older = current_, newer = 1 - current_;
  // All classes are copied before the first write, so that no snapshot picks up older bytes put in
  // place by Apply.
  for (size_t k = 0; k < classes.size(); ++k)
    Snapshot(*classes[k], static_cast<int>(k) == emitterClass_, newer, serial, memory);
  TakeCameraState(memory, sceneSlot_, cameras_[newer]);

  cameraSwapped_ = false;
  if (armed_) {
    for (size_t k = 0; k < classes.size(); ++k)
      Apply(*classes[k], static_cast<int>(k) == emitterClass_, older, newer, memory);
    if (SameCamera(cameras_[older], cameras_[newer]) && WriteCameraState(memory, cameras_[older])) {
      cameraSwapped_ = true;
      cameraSwappedCount_.Add();
    } else {
      // A camera written only in part gets its own bytes back at once.
      if (SameCamera(cameras_[older], cameras_[newer])) WriteCameraState(memory, cameras_[newer]);
      cameraSkipped_.Add();
    }
    frames_.Add();
  }
  newer_ = newer;
  applied_ = armed_;
  taken_ = true;
}

void LagMode::Snapshot(WatchedClass& watched, bool emitter, int stage, uint32_t serial, const HostMemory& memory) {
  ClassLag& lag = watched.lag;
  LagStage& into = lag.stages[stage];
  const size_t pathCount = watched.paths.size();
  uint32_t live = 0;
  for (uint32_t entry = 0; entry < watched.objects.Capacity(); ++entry) {
    // Cleared first, so an entry that has dropped out does not keep the validity of an earlier
    // frame.
    into.valid[entry] = 0;
    if (emitter) lag.emitters->Clear(stage, entry);
    if (!watched.objects.TakesPart(entry, serial, watched.vtable, memory)) continue;
    const uint64_t object = watched.objects.Object(entry);
    uint8_t* bytes = into.bytes.data() + size_t{entry} * lag.stride;
    uint64_t* addresses = into.addresses.data() + size_t{entry} * pathCount;
    for (size_t p = 0; p < pathCount; ++p) {
      const FieldPath& path = watched.paths[p];
      uint8_t* field = bytes + path.bufferOffset;
      uint64_t address = FieldAddress(memory, object, path);
      if (address == 0 || !memory.Read(address, field, static_cast<size_t>(path.size))) {
        address = 0;
        std::memset(field, 0, static_cast<size_t>(path.size));  // unreadable fields compare equal
      }
      addresses[p] = address;
    }
    into.valid[entry] = 1;
    ++live;
    if (emitter) lag.emitters->Take(stage, entry, object, memory);
  }
  watched.live.store(live, std::memory_order_relaxed);
}

void LagMode::Apply(WatchedClass& watched, bool emitter, int older, int newer, const HostMemory& memory) {
  ClassLag& lag = watched.lag;
  const LagStage& old = lag.stages[older];
  const LagStage& now = lag.stages[newer];
  const size_t pathCount = watched.paths.size();
  for (uint32_t entry = 0; entry < watched.objects.Capacity(); ++entry) {
    if (!old.valid[entry] || !now.valid[entry]) continue;
    const uint64_t* oldAddresses = old.addresses.data() + size_t{entry} * pathCount;
    const uint64_t* newAddresses = now.addresses.data() + size_t{entry} * pathCount;
    bool replaced = false;
    // A path through a pointer that now ends elsewhere means a part of the object was exchanged.
    // The whole object, emitter included, is then skipped rather than given a mixture of old and
    // new parts.
    for (size_t p = 0; p < pathCount && !replaced; ++p)
      replaced = watched.paths[p].hops > 0 && oldAddresses[p] != 0 && newAddresses[p] != 0 &&
                 oldAddresses[p] != newAddresses[p];
    if (replaced) {
      lag.replaced.Add();
      replaced_.Add();
      continue;
    }
    objects_.Add();
    uint32_t particles = 0;
    if (emitter && lag.emitters->Apply(older, newer, entry, watched.objects.Object(entry), memory, particles)) {
      emitters_.Add();
      particles_.Add(particles);
    }
    const uint8_t* oldBytes = old.bytes.data() + size_t{entry} * lag.stride;
    const uint8_t* newBytes = now.bytes.data() + size_t{entry} * lag.stride;
    for (size_t p = 0; p < pathCount; ++p) {
      const FieldPath& path = watched.paths[p];
      const size_t size = static_cast<size_t>(path.size);
      const uint8_t* olderField = oldBytes + path.bufferOffset;
      const uint8_t* newerField = newBytes + path.bufferOffset;
      if (std::memcmp(olderField, newerField, size) == 0) continue;
      // Older bytes go only to the address they came from. A field that was unreadable in one of
      // the snapshots fails this test too, its address there being 0.
      if (newAddresses[p] == 0 || newAddresses[p] != oldAddresses[p]) {
        moved_.Add();
        continue;
      }
      // The counter belongs to the path, so one object whose field was changed during rendering
      // ends the swap of this path for the whole class.
      if (lag.kept[p].Get() != 0) continue;  // the renderer writes this field itself
      if (size == 8 && (LooksLikePointer(EightBytes(olderField)) || LooksLikePointer(EightBytes(newerField))))
        continue;
      if (!memory.Write(newAddresses[p], olderField, size)) continue;
      // Entry and path share one number: with 5 paths, entry 3 and path 2 give 3 * 5 + 2 = 17,
      // which RestoreFields splits into 17 / 5 = 3 and 17 % 5 = 2. A failed write does not get
      // here and so is not undone later.
      lag.writtenBack[lag.writtenCount++] = static_cast<uint32_t>(entry * pathCount + p);
      lag.applied[p].Add();
      writtenBack_.Add();
    }
  }
}

// A second call in the same frame finds the lists empty, so End can call this again after an
// earlier restore.
void LagMode::RestoreFields(WatchedClasses& classes, const HostMemory& memory) {
  if (!applied_) return;
  const int older = 1 - newer_;
  for (const std::unique_ptr<WatchedClass>& watched : classes) {
    ClassLag& lag = watched->lag;
    const size_t pathCount = watched->paths.size();
    for (uint32_t i = 0; i < lag.writtenCount; ++i) {
      const uint32_t field = lag.writtenBack[i];
      const size_t entry = field / pathCount, p = field % pathCount;
      const FieldPath& path = watched->paths[p];
      const size_t size = static_cast<size_t>(path.size);
      const uint64_t address = lag.stages[newer_].addresses[entry * pathCount + p];
      const uint8_t* olderField = lag.stages[older].bytes.data() + entry * lag.stride + path.bufferOffset;
      const uint8_t* newerField = lag.stages[newer_].bytes.data() + entry * lag.stride + path.bufferOffset;
      uint8_t held[kMaxFieldSize];
      if (!memory.Read(address, held, size)) continue;
      // If the older bytes are still there, the newer value can return. Anything else was written
      // during rendering and stays.
      if (std::memcmp(held, olderField, size) == 0) {
        memory.Write(address, newerField, size);
      } else {
        lag.kept[p].Add();
        kept_.Add();
      }
    }
    lag.writtenCount = 0;
    if (lag.emitters) lag.emitters->RestoreAll(memory);
  }
}

void LagMode::End(WatchedClasses& classes, const HostMemory& memory) {
  if (!taken_) return;
  if (applied_) {
    RestoreFields(classes, memory);
    // The camera is not part of RestoreFields, so it keeps the older view until here.
    if (cameraSwapped_) WriteCameraState(memory, cameras_[newer_]);
  }
  // The stages trade roles by index, without copying: the next Begin overwrites the older one.
  current_ = newer_;
  armed_ = true;
  applied_ = false;
  cameraSwapped_ = false;
  taken_ = false;
}

LagTotals LagMode::Totals() const {
  LagTotals t;
  t.frames = frames_.Get();
  t.objects = objects_.Get();
  t.writtenBack = writtenBack_.Get();
  t.moved = moved_.Get();
  t.kept = kept_.Get();
  t.replaced = replaced_.Get();
  t.emitters = emitters_.Get();
  t.particles = particles_.Get();
  t.cameraSwapped = cameraSwappedCount_.Get();
  t.cameraSkipped = cameraSkipped_.Get();
  return t;
}

}  // namespace tamrisk
