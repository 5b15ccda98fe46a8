/*
 * Pins down the byte layout of the sample MakeCameraSample builds by reading values at fixed
 * offsets, so a moved or resized member fails here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "session/camera_sample.h"

namespace tamrisk {
namespace {

// Copies the bytes out, which avoids alignment and aliasing trouble; offset + sizeof(T) must stay
// within the sample.
template <typename T>
T At(const CameraSample& sample, size_t offset) {
  T value;
  std::memcpy(&value, reinterpret_cast<const char*>(&sample) + offset, sizeof value);
  return value;
}

TEST(CameraSample, APoseFillsTheTrackOffsetsWithTheOffset76AngleFirst) {
  CameraPose pose;
  pose.x = 1.25f;
  pose.y = -2.5f;
  pose.z = 3.75f;
  pose.angle1 = 0.5f;   // camera offset 72
  pose.angle2 = -0.75f; // camera offset 76
  const CameraSample sample = MakeCameraSample(42, 3, &pose);
  EXPECT_EQ(At<int32_t>(sample, 0), 42);
  EXPECT_EQ(At<uint32_t>(sample, 4), 3u);
  EXPECT_EQ(At<float>(sample, 8), 1.25f);
  EXPECT_EQ(At<float>(sample, 12), -2.5f);
  EXPECT_EQ(At<float>(sample, 16), 3.75f);
  // The angles change places: angle2 comes first. Their different values make a swap show.
  EXPECT_EQ(At<float>(sample, 20), -0.75f);
  EXPECT_EQ(At<float>(sample, 24), 0.5f);
  EXPECT_EQ(At<uint32_t>(sample, 28), 1u);
}

TEST(CameraSample, WithoutAPoseOnlyTickAndMarkerAreSet) {
  const CameraSample sample = MakeCameraSample(7, 2, nullptr);
  EXPECT_EQ(At<int32_t>(sample, 0), 7);
  EXPECT_EQ(At<uint32_t>(sample, 4), 2u);
  // Includes the word at 28, which is 1 when there is a pose.
  for (size_t offset = 8; offset < 32; offset += 4) EXPECT_EQ(At<uint32_t>(sample, offset), 0u) << offset;
}

}  // namespace
}  // namespace tamrisk
