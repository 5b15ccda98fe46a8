/*
 * Fills one camera track record from a pose, or leaves it marked as unread when there is none.
 */
#include "session/camera_sample.h"

#include <cstring>

namespace tamrisk {

CameraSample MakeCameraSample(int32_t tick, uint32_t marker, const CameraPose* pose) {
  CameraSample sample;
  // Clears the pose fields and poseRead too, which is all a null pose needs.
  std::memset(&sample, 0, sizeof sample);
  sample.tick = tick;
  sample.marker = marker;
  if (pose != nullptr) {
    sample.x = pose->x;
    sample.y = pose->y;
    sample.z = pose->z;
    // The track stores the offset-76 angle first.
    sample.angle76 = pose->angle2;
    sample.angle72 = pose->angle1;
    sample.poseRead = 1;
  }
  return sample;
}

}  // namespace tamrisk
