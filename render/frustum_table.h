#pragma once
// The camera frustums of a frame released at its post. The main thread asks
// the game for each viewport camera's frustum before it posts the frame job;
// afterwards the render thread (drawing that frame) and the main thread (while
// the frame is still drawing) are answered from this table, so both see the
// frustums the frame was culled with.
#include <atomic>
#include <cstdint>

namespace tamrisk {

struct FrustumTable {
  static constexpr int kCapacity = 4;
  struct Entry {
    const void* camera;
    const void* frustum;
  };
  Entry entries[kCapacity] = {};
  // Written by the main thread only, published with release; readers acquire,
  // so an entry below the count they see is complete.
  std::atomic<uint32_t> count{0};

  void Clear();
  // False when the table is full.
  bool Add(const void* camera, const void* frustum);
  // The frustum added for camera, or null.
  const void* Find(const void* camera) const;
};

// The game's frustum getter for a camera (null when it has none).
using FrustumGetter = const void* (*)(void* context, void* camera);

// Walks the viewports of the scene handed to RenderAll (the list sentinel at
// scene+152; node: next at 0, viewport at 16) and fills the table with the
// frustum of each active viewport's camera. Fails (and leaves the table
// empty) when an active viewport's list at +192 is not empty, a camera has no
// frustum, there is a fifth camera, two active viewports draw a world (world
// byte 145 and the pointer at +112 set), or the list does not close within 64
// nodes.
bool CapturePostFrustums(const uint8_t* scene, FrustumTable& table, FrustumGetter getFrustum, void* context);

}  // namespace tamrisk
