#include <gtest/gtest.h>

#include "core/feature_configs.h"

namespace tamrisk {
namespace {

TEST(LockStepModeOf, NumbersTheThreeModes) {
  EXPECT_EQ(LockStepModeOf(L"paced"), 1);
  EXPECT_EQ(LockStepModeOf(L"unpaced"), 2);
  EXPECT_EQ(LockStepModeOf(L"variable"), 3);
}

}  // namespace
}  // namespace tamrisk
