#pragma once
// One camera track sample from what the game showed at a session tick.
#include <cstdint>

#include "host/engine_state.h"
#include "session/camera_track.h"

namespace tamrisk {

// The sample of a tick: tick and marker always; the pose when `pose` is not null,
// otherwise five zero floats and a 0 flag (playback skips such a sample).
CameraSample MakeCameraSample(int32_t tick, uint32_t marker, const CameraPose* pose);

}  // namespace tamrisk
