/*
 * Checks how CapturePostFrustums walks a scene's viewports and fills a FrustumTable with camera
 * and frustum pairs. FakeScene lays out the scene, viewports, worlds and list nodes as byte blocks
 * with pointers and flags at fixed offsets, and its GetFrustum answers for the cameras while
 * recording which were asked about. A capture either fills the table for the active viewports'
 * cameras or fails and leaves it empty.
 */
#include "render/frustum_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>
#include <vector>

namespace tamrisk {
namespace {

void StorePointer(uint8_t* at, const void* pointer) {
  const uint64_t value = reinterpret_cast<uintptr_t>(pointer);
  std::memcpy(at, &value, sizeof value);
}

// Zeroed, so a pointer slot or flag that is not stored reads as null or 0. The highest slot used,
// +192, ends at 200 and fits.
struct Object {
  alignas(16) uint8_t bytes[256] = {};
};

// A scene with a circular viewport list (sentinel at +152) and the frustum
// getter's answers. Objects live in deques, so their addresses stay put.
class FakeScene {
 public:
  struct ViewportShape {
    bool active = true;
    bool camera = true;
    bool frustum = true;      // the getter answers for the camera
    bool drawnWorld = false;  // world byte 145 and the pointer at +112 set
    int listEntries = -1;     // -1: no list pointer at +192
  };

  // The sentinel's next pointer at +0 points at itself, which is the empty ring. Stored pointers
  // and last_ refer to members of this object, so a FakeScene must not be copied or moved.
  FakeScene() {
    StorePointer(scene_.bytes + 152, sentinel_.bytes);
    StorePointer(sentinel_.bytes, sentinel_.bytes);
    last_ = &sentinel_;
  }

  // Returns the viewport's camera (null without one).
  const void* AddViewport(const ViewportShape& shape) {
    Object& viewport = objects_.emplace_back();
    viewport.bytes[41] = shape.active;
    const void* camera = nullptr;
    if (shape.camera) {
      camera = &objects_.emplace_back();
      StorePointer(viewport.bytes + 24, camera);
      if (shape.frustum) frustums_[camera] = &objects_.emplace_back();
    }
    Object& world = objects_.emplace_back();
    world.bytes[145] = shape.drawnWorld;
    StorePointer(viewport.bytes + 32, &world);
    if (shape.drawnWorld) StorePointer(viewport.bytes + 112, &objects_.emplace_back());
    if (shape.listEntries >= 0) {
      // The head pointing at itself is an empty list and pointing elsewhere means entries, so
      // listEntries of 1 and 2 build the same shape.
      Object& head = objects_.emplace_back();
      StorePointer(head.bytes, &head);  // empty: points at itself
      if (shape.listEntries > 0) StorePointer(head.bytes, &objects_.emplace_back());
      StorePointer(viewport.bytes + 192, &head);
    }
    AddNode(&viewport);
    return camera;
  }

  // Nodes hold the next pointer at +0 and the viewport at +16. The new node points at the sentinel
  // and the previous last one at the new node, so the ring is closed again after each call.
  void AddNode(const Object* viewport) {
    Object& node = objects_.emplace_back();
    StorePointer(node.bytes + 16, viewport);
    StorePointer(node.bytes, sentinel_.bytes);
    StorePointer(last_->bytes, node.bytes);
    last_ = &node;
  }

  const void* FrustumOf(const void* camera) const {
    const auto found = frustums_.find(camera);
    return found == frustums_.end() ? nullptr : found->second;
  }

  static const void* GetFrustum(void* context, void* camera) {
    auto* scene = static_cast<FakeScene*>(context);
    // Recorded before the lookup, so cameras without a frustum are listed as well, in the order of
    // asking.
    scene->asked.push_back(camera);
    return scene->FrustumOf(camera);
  }

  bool Capture(FrustumTable& table) { return CapturePostFrustums(scene_.bytes, table, GetFrustum, this); }

  std::vector<const void*> asked;

 private:
  Object scene_, sentinel_;
  Object* last_;
  std::deque<Object> objects_;
  std::map<const void*, const void*> frustums_;
};

TEST(FrustumTable, AddFindClear) {
  FrustumTable table;
  int cameras[5] = {}, frustums[5] = {};
  EXPECT_EQ(table.Find(&cameras[0]), nullptr);
  for (int i = 0; i < FrustumTable::kCapacity; ++i) EXPECT_TRUE(table.Add(&cameras[i], &frustums[i]));
  EXPECT_FALSE(table.Add(&cameras[4], &frustums[4]));
  for (int i = 0; i < FrustumTable::kCapacity; ++i) EXPECT_EQ(table.Find(&cameras[i]), &frustums[i]);
  EXPECT_EQ(table.Find(&cameras[4]), nullptr);
  table.Clear();
  EXPECT_EQ(table.count.load(), 0u);
  EXPECT_EQ(table.Find(&cameras[0]), nullptr);
  EXPECT_TRUE(table.Add(&cameras[4], &frustums[4]));
  EXPECT_EQ(table.Find(&cameras[4]), &frustums[4]);
}

TEST(PostFrustumCapture, ViewportsDecideWhetherTheFrameCanBeReleasedAtItsPost) {
  using Shape = FakeScene::ViewportShape;
  Shape inactive;
  inactive.active = false;
  inactive.drawnWorld = true;
  inactive.listEntries = 1;  // ignored: not active
  Shape noCamera;
  noCamera.camera = false;
  Shape noFrustum;
  noFrustum.frustum = false;
  Shape drawnWorld;
  drawnWorld.drawnWorld = true;
  Shape emptyList;
  emptyList.listEntries = 0;
  Shape fullList;
  fullList.listEntries = 2;
  Shape inactiveNoFrustum = noFrustum;
  inactiveNoFrustum.active = false;
  struct Case {
    const char* name;
    std::vector<Shape> viewports;
    bool expected;
  };
  // The case with skipped viewports has four active ones among seven, as many as the table holds.
  // Its three inactive ones each carry a drawn world and a filled list, which would fail the
  // capture if they counted.
  const Case cases[] = {
      {"no viewports", {}, true},
      {"one camera", {Shape{}}, true},
      {"four cameras", {Shape{}, Shape{}, Shape{}, Shape{}}, true},
      {"five cameras", {Shape{}, Shape{}, Shape{}, Shape{}, Shape{}}, false},
      {"inactive viewports are skipped", {inactive, Shape{}, inactive, Shape{}, Shape{}, Shape{}, inactive}, true},
      {"an inactive viewport's camera is not asked", {inactiveNoFrustum, Shape{}}, true},
      {"a viewport without a camera", {noCamera, Shape{}}, true},
      {"an empty list at +192", {emptyList}, true},
      {"a list at +192 with entries", {Shape{}, fullList}, false},
      {"one drawn world", {drawnWorld, Shape{}}, true},
      {"two drawn worlds", {drawnWorld, drawnWorld}, false},
      {"a camera without a frustum", {Shape{}, noFrustum}, false},
  };
  for (const Case& c : cases) {
    FakeScene scene;
    std::vector<const void*> cameras;
    for (const Shape& shape : c.viewports) {
      const void* camera = scene.AddViewport(shape);
      // Collects the cameras the getter should be asked about, in list order. A viewport without a
      // camera adds nothing, so the getter must not be asked about null.
      if (camera && shape.active) cameras.push_back(camera);
    }
    FrustumTable table;
    int stale = 0;
    // An entry left from an earlier capture, which must be gone after success and failure alike.
    table.Add(&stale, &stale);
    EXPECT_EQ(scene.Capture(table), c.expected) << c.name;
    EXPECT_EQ(table.Find(&stale), nullptr) << c.name;
    if (c.expected) {
      EXPECT_EQ(scene.asked, cameras) << c.name;
      ASSERT_EQ(table.count.load(), cameras.size()) << c.name;
      for (const void* camera : cameras) EXPECT_EQ(table.Find(camera), scene.FrustumOf(camera)) << c.name;
    } else {
      EXPECT_EQ(table.count.load(), 0u) << c.name << ": a failed capture leaves nothing to answer from";
    }
  }
}

TEST(PostFrustumCapture, AListThatDoesNotCloseWithin64NodesFails) {
  // Inactive viewports use neither the getter nor table space, so the node count alone decides: 64
  // nodes close in time, 65 do not.
  for (int viewports : {64, 65}) {
    FakeScene scene;
    FakeScene::ViewportShape inactive;
    inactive.active = false;
    for (int i = 0; i < viewports; ++i) scene.AddViewport(inactive);
    FrustumTable table;
    EXPECT_EQ(scene.Capture(table), viewports <= 64) << viewports;
  }
}

}  // namespace
}  // namespace tamrisk
