// The field watch on real memory under Windows: objects and sub-objects whose
// pages are decommitted while watched are read through guarded copies, stop
// taking part and never fault; tables too large for the system are refused.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "probes/field_host_memory_win.h"
#include "probes/field_watch_state.h"

namespace tamrisk {
namespace {

constexpr uint64_t kVtable = 0x140B00000;

class DecommittedObjects : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    block_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(block_, nullptr);
    object_ = reinterpret_cast<uint64_t>(block_);
    child_ = object_ + 4096;
    sceneSlot_ = object_ + 2 * 4096;  // decommitted below: the camera's first read faults
    *reinterpret_cast<uint64_t*>(object_) = kVtable;
    *reinterpret_cast<uint64_t*>(object_ + 0x20) = child_;
    *reinterpret_cast<uint32_t*>(child_ + 0x8) = 0x55;
    const std::string paths = "A\t+0x10\t4\nA\t+0x20>+0x8\t4\n";
    FieldWatchSetup setup;
    setup.classes = {"A"};
    setup.objectsPerClass = 1024;
    setup.lag = GetParam();
    setup.sceneSlot = sceneSlot_;
    std::wstring reason;
    ASSERT_TRUE(watch_.Install(setup, {{kVtable, 4, 0, "A", {}}}, &paths, L"p", VirtualTableAllocator(), reason));
    ASSERT_TRUE(VirtualFree(block_ + 2 * 4096, 4096, MEM_DECOMMIT));
  }
  void TearDown() override {
    if (block_ != nullptr) VirtualFree(block_, 0, MEM_RELEASE);
  }

  void Frame(uint32_t value) {
    if (objectMapped_) *reinterpret_cast<uint32_t*>(object_ + 0x10) = value;
    watch_.TickEnd(GuardedHostMemory());
    watch_.RenderBegin(7, GuardedHostMemory());
    watch_.OnWatchedCall(0, object_, 5);
    watch_.RenderEnd(GuardedHostMemory());
  }

  uint8_t* block_ = nullptr;
  uint64_t object_ = 0, child_ = 0, sceneSlot_ = 0;
  bool objectMapped_ = true;
  FieldWatchState watch_;
};

TEST_P(DecommittedObjects, StopTakingPartWithoutAFault) {
  for (uint32_t i = 1; i <= 3; ++i) Frame(i);
  EXPECT_EQ(watch_.Class(0).live.load(), 1u);
  ASSERT_TRUE(VirtualFree(block_ + 4096, 4096, MEM_DECOMMIT));  // the sub-object
  for (uint32_t i = 4; i <= 5; ++i) Frame(i);
  EXPECT_EQ(watch_.Class(0).live.load(), 1u);
  ASSERT_TRUE(VirtualFree(block_, 4096, MEM_DECOMMIT));  // the object itself
  objectMapped_ = false;
  for (uint32_t i = 6; i <= 7; ++i) Frame(i);
  EXPECT_EQ(watch_.Class(0).live.load(), 0u);

  const FieldWatchTotals totals = watch_.Totals();
  if (GetParam()) {
    EXPECT_GE(totals.classes[0].paths[0].lagApplied, 2u);  // the plain field changed every frame
    EXPECT_EQ(totals.lag.cameraSwapped, 0u);
    EXPECT_GE(totals.lag.moved, 1u);  // the hop's field became unreadable
  } else {
    EXPECT_GE(totals.classes[0].paths[1].changed[0], 1u);  // readable, then not
  }
}

INSTANTIATE_TEST_SUITE_P(CompareAndLag, DecommittedObjects, ::testing::Values(false, true));

TEST(FieldTables, TheSystemRefusesWithoutAnException) {
  const TableAllocator allocator = VirtualTableAllocator();
  void* small = allocator.allocate(1 << 20);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(small)[(1 << 20) - 1], 0);
  allocator.release(small, 1 << 20);
  EXPECT_EQ(allocator.allocate(size_t{1} << 62), nullptr);
}

}  // namespace
}  // namespace tamrisk
