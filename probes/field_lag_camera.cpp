/*
 * Copies the active viewport's camera into a CameraState and writes such a copy back.
 * TakeCameraState follows the scene, viewport and camera pointers and marks the state valid as its
 * last step, after the reads have succeeded; SameCamera then tells whether two copies may be
 * exchanged.
 */
#include "probes/field_lag_camera.h"

#include "probes/field_path.h"

namespace tamrisk {
namespace {

bool ReadObjectPointer(const HostMemory& memory, uint64_t address, uint64_t& pointer) {
  return memory.ReadValue(address, pointer) && pointer >= kLowestObjectAddress;
}

}  // namespace

bool TakeCameraState(const HostMemory& memory, uint64_t sceneSlot, CameraState& state) {
  using namespace camera_layout;
  state.valid = false;
  uint64_t scene = 0, viewport = 0, camera = 0;
  uint8_t active = 0;
  if (!ReadObjectPointer(memory, sceneSlot, scene) || !ReadObjectPointer(memory, scene + kSceneViewport, viewport) ||
      !memory.ReadValue(viewport + kViewportActive, active) || active == 0 ||
      !ReadObjectPointer(memory, viewport + kViewportCamera, camera))
    return false;
  uint8_t* out = state.bytes;
  // The ranges are packed end to end in the order of kRanges, so the third, at offset 120, starts
  // at byte 12 + 12 = 24.
  for (const Range& range : kRanges) {
    if (!memory.Read(camera + range.offset, out, range.size)) return false;
    out += range.size;
  }
  uint64_t extra = 0;
  if (!memory.ReadValue(camera + kCameraExtra, extra)) return false;
  if (extra < kLowestObjectAddress) {
    extra = 0;
  } else if (!memory.Read(extra, state.extraBytes, kExtraBytes)) {
    return false;
  }
  state.camera = camera;
  state.extra = extra;
  state.valid = true;
  return true;
}

bool WriteCameraState(const HostMemory& memory, const CameraState& state) {
  using namespace camera_layout;
  bool written = true;
  const uint8_t* in = state.bytes;
  for (const Range& range : kRanges) {
    // The write stands before the && so that a failed range does not stop the later ones; the
    // result still reports it.
    written = memory.Write(state.camera + range.offset, in, range.size) && written;
    in += range.size;
  }
  if (state.extra != 0) written = memory.Write(state.extra, state.extraBytes, kExtraBytes) && written;
  return written;
}

bool SameCamera(const CameraState& a, const CameraState& b) {
  return a.valid && b.valid && a.camera == b.camera && a.extra == b.extra;
}

}  // namespace tamrisk
