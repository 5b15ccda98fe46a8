#pragma once
// The camera's frustum (getter at RVA 0x3C5480): computed again from the
// camera's position and angles when the camera moved since the last call. A
// frame's Setup asks for it and its culling reads it; the version tells the
// culling whether it changed in between.
#include <atomic>
#include <cstdint>

namespace standin {

struct Frustum {
  float planes[6][4];                   // normal and distance; inside: n·p + d >= 0 for all six
  std::atomic<std::uint32_t> version;   // computations so far
};

struct Camera;

// Marks the camera as moved (its frustum is computed at the next call).
void MarkCameraMoved(Camera& camera);

// Whether the point lies inside the frustum.
bool FrustumContains(const Frustum& frustum, const float point[3]);

}  // namespace standin
