#pragma once
// Lag mode: renders a frame from the previous frame's field values. At the
// start of RenderAll the watched fields (and particle emitters and the camera)
// are copied into the newer of two stages; where an object's field differs
// from the older stage at the same address, the older bytes are written into
// the object. At the restore point the newer bytes go back unless the
// renderer changed the field meanwhile, which is then left alone for good.
#include <cstdint>
#include <memory>
#include <vector>

#include "probes/field_counter.h"
#include "probes/field_lag_camera.h"
#include "probes/field_watched_class.h"

namespace tamrisk {

// An 8-byte value that may be a pointer is never written back: a multiple of
// 8 from 0x10000 to 0x7FFFFFFFFFFE.
bool LooksLikePointer(uint64_t value);

struct LagTotals {
  uint64_t frames = 0;
  uint64_t objects = 0;
  uint64_t writtenBack = 0;
  uint64_t moved = 0;
  uint64_t kept = 0;
  uint64_t replaced = 0;
  uint64_t emitters = 0;
  uint64_t particles = 0;
  uint64_t cameraSwapped = 0;
  uint64_t cameraSkipped = 0;
};

using WatchedClasses = std::vector<std::unique_ptr<WatchedClass>>;

class LagMode {
 public:
  // `emitterClass`: the position of hpl::cParticleEmitter_UserData, or -1.
  LagMode(int emitterClass, uint64_t sceneSlot) : emitterClass_(emitterClass), sceneSlot_(sceneSlot) {}

  // RenderAll begin. Without a counting session tick nothing is taken and the
  // next snapshot starts afresh.
  void Begin(WatchedClasses& classes, uint32_t serial, bool sessionTickCounting, const HostMemory& memory);
  // The fields and particles back to the newer state (the end of Setup or of
  // RenderAll); nothing when the older state is not in the objects.
  void RestoreFields(WatchedClasses& classes, const HostMemory& memory);
  // RenderAll end: the restore if not done yet, the camera, and the newer stage becomes the current one.
  void End(WatchedClasses& classes, const HostMemory& memory);

  bool Applied() const { return applied_; }
  LagTotals Totals() const;

 private:
  void Snapshot(WatchedClass& watched, bool emitter, int stage, uint32_t serial, const HostMemory& memory);
  void Apply(WatchedClass& watched, bool emitter, int older, int newer, const HostMemory& memory);

  const int emitterClass_;
  const uint64_t sceneSlot_;
  int current_ = 0;
  int newer_ = 1;
  bool armed_ = false;    // the current stage holds the previous frame's snapshot
  bool taken_ = false;    // this RenderAll began with a snapshot
  bool applied_ = false;  // the older state is in the objects now
  bool cameraSwapped_ = false;
  CameraState cameras_[2];
  FieldCounter frames_, objects_, writtenBack_, moved_, kept_, replaced_, emitters_, particles_, cameraSwappedCount_,
      cameraSkipped_;
};

}  // namespace tamrisk
