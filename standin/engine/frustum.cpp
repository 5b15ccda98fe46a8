#include "standin/engine/frustum.h"

#include <cmath>

#include "standin/engine/engine_objects.h"

namespace standin {
namespace {

constexpr float kReach = 120.0f;  // how far the camera sees along each axis

// An axis-aligned box around the camera, turned by its yaw: planes whose
// values change whenever the camera does.
void Compute(const Camera& camera, Frustum& frustum) {
  const float c = std::cos(camera.yaw), s = std::sin(camera.yaw);
  const float axes[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  for (int a = 0; a < 3; ++a) {
    float along = 0;
    for (int i = 0; i < 3; ++i) along += axes[a][i] * camera.position[i];
    for (int side = 0; side < 2; ++side) {
      float* plane = frustum.planes[a * 2 + side];
      const float sign = side == 0 ? 1.0f : -1.0f;
      for (int i = 0; i < 3; ++i) plane[i] = sign * axes[a][i];
      plane[3] = kReach - sign * along;
    }
  }
}

}  // namespace

void MarkCameraMoved(Camera& camera) { camera.moved.store(1, std::memory_order_release); }

bool FrustumContains(const Frustum& frustum, const float point[3]) {
  for (const auto& plane : frustum.planes) {
    if (plane[0] * point[0] + plane[1] * point[1] + plane[2] * point[2] + plane[3] < 0) return false;
  }
  return true;
}

}  // namespace standin

using namespace standin;

// RVA 0x3C5480.
extern "C" const Frustum* game_CameraFrustumAt(Camera* camera) {
  if (camera->moved.exchange(0, std::memory_order_acq_rel)) {
    Compute(*camera, camera->frustum);
    camera->frustum.version.fetch_add(1, std::memory_order_acq_rel);
  }
  return &camera->frustum;
}
