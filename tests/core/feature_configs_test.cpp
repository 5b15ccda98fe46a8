#include <gtest/gtest.h>

#include "core/feature_configs.h"

namespace tamrisk {
namespace {

TEST(LockStepModeCode, NumbersTheThreeModes) {
  EXPECT_EQ(LockStepModeCode(L"paced"), 1);
  EXPECT_EQ(LockStepModeCode(L"unpaced"), 2);
  EXPECT_EQ(LockStepModeCode(L"variable"), 3);
}

}  // namespace
}  // namespace tamrisk
