#include "render/frustum_table.h"

#include "render/host_fields.h"

namespace tamrisk {
namespace {

constexpr size_t kSceneViewportsAt = 152;
constexpr size_t kNodeNextAt = 0;
constexpr size_t kNodeViewportAt = 16;
constexpr size_t kViewportActiveAt = 41;
constexpr size_t kViewportCameraAt = 24;
constexpr size_t kViewportWorldAt = 32;
// With a drawn world, set when the viewport's view updates the renderable
// containers: two such viewports would cull twice in one frame.
constexpr size_t kViewportWorldViewAt = 112;
constexpr size_t kViewportListAt = 192;
constexpr size_t kWorldDrawnAt = 145;
constexpr int kMaxViewportNodes = 64;

// A list head whose first word points back at itself (sentinel->next == sentinel).
bool ListIsEmpty(const uint8_t* head) { return PointerAt(head, 0) == head; }

// One viewport's part of the capture; false when the capture fails.
bool CaptureViewport(const uint8_t* viewport, FrustumTable& table, FrustumGetter getFrustum, void* context,
                     int& worldViews) {
  const uint8_t* list = PointerAt(viewport, kViewportListAt);
  if (list && !ListIsEmpty(list)) return false;
  const uint8_t* world = PointerAt(viewport, kViewportWorldAt);
  if (world && world[kWorldDrawnAt] != 0 && PointerAt(viewport, kViewportWorldViewAt)) ++worldViews;
  const uint8_t* camera = PointerAt(viewport, kViewportCameraAt);
  if (!camera) return true;
  void* mutableCamera = const_cast<uint8_t*>(camera);
  const void* frustum = getFrustum(context, mutableCamera);
  return frustum && table.Add(camera, frustum);
}

bool WalkViewports(const uint8_t* scene, FrustumTable& table, FrustumGetter getFrustum, void* context) {
  const uint8_t* sentinel = PointerAt(scene, kSceneViewportsAt);
  if (!sentinel) return false;
  int worldViews = 0;
  int nodes = 0;
  for (const uint8_t* node = PointerAt(sentinel, kNodeNextAt); node != sentinel; node = PointerAt(node, kNodeNextAt)) {
    if (!node || ++nodes > kMaxViewportNodes) return false;
    const uint8_t* viewport = PointerAt(node, kNodeViewportAt);
    if (!viewport || viewport[kViewportActiveAt] == 0) continue;
    if (!CaptureViewport(viewport, table, getFrustum, context, worldViews)) return false;
  }
  return worldViews < 2;
}

}  // namespace

void FrustumTable::Clear() { count.store(0, std::memory_order_release); }

bool FrustumTable::Add(const void* camera, const void* frustum) {
  const uint32_t n = count.load(std::memory_order_relaxed);  // only this thread writes
  if (n >= static_cast<uint32_t>(kCapacity)) return false;
  entries[n] = {camera, frustum};
  count.store(n + 1, std::memory_order_release);
  return true;
}

const void* FrustumTable::Find(const void* camera) const {
  const uint32_t n = count.load(std::memory_order_acquire);
  for (uint32_t i = 0; i < n && i < static_cast<uint32_t>(kCapacity); ++i)
    if (entries[i].camera == camera) return entries[i].frustum;
  return nullptr;
}

bool CapturePostFrustums(const uint8_t* scene, FrustumTable& table, FrustumGetter getFrustum, void* context) {
  table.Clear();
  if (WalkViewports(scene, table, getFrustum, context)) return true;
  // A partly filled table would answer frustum calls for a frame that is not released at its post.
  table.Clear();
  return false;
}

}  // namespace tamrisk
