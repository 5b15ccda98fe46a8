#pragma once
// Lag mode's camera state: the scene's viewport camera, reached from the
// engine's scene slot, copied in the byte ranges the renderer reads (position,
// angles, matrices, frustum) together with the object the camera points to at
// +1768, so that the older frame's view can be put in place and taken back.
#include <cstdint>

#include "host/engine_state.h"
#include "probes/field_memory.h"

namespace tamrisk {

namespace camera_layout {
using engine_offsets::kSceneViewport;
using engine_offsets::kViewportCamera;
constexpr uint32_t kViewportActive = 41;
constexpr uint32_t kCameraExtra = 1768;
constexpr uint32_t kExtraBytes = 776;

struct Range {
  uint32_t offset, size;
};
constexpr Range kRanges[] = {{16, 12}, {72, 12}, {120, 128}, {312, 64}, {504, 64}, {992, 776}, {1777, 5}};
constexpr uint32_t kCopiedBytes = 12 + 12 + 128 + 64 + 64 + 776 + 5;
}  // namespace camera_layout

struct CameraState {
  uint64_t camera = 0;
  uint64_t extra = 0;  // 0 when the camera points to no object at +1768
  uint8_t bytes[camera_layout::kCopiedBytes] = {};
  uint8_t extraBytes[camera_layout::kExtraBytes] = {};
  bool valid = false;
};

// Scene (read from the slot), viewport, camera, each at least 0x10000, and the
// viewport active; every read guarded. False leaves the state invalid.
bool TakeCameraState(const HostMemory& memory, uint64_t sceneSlot, CameraState& state);

// Writes the copied ranges (and the extra object's bytes) back into the camera.
bool WriteCameraState(const HostMemory& memory, const CameraState& state);

// Both valid, the same camera and the same extra object.
bool SameCamera(const CameraState& a, const CameraState& b);

}  // namespace tamrisk
