/*
 * Checks the comparison of a presented D3D frame with its GL source. SelfCheckPoints gives a 4 x 4
 * grid, row by row, and the tally takes both colours at each point, from which it derives a
 * verdict and a line naming the first mismatch.
 */
#include "present/self_check.h"

#include <gtest/gtest.h>

namespace tamrisk {
namespace {

TEST(SelfCheckPoints, RowsAndColumnsInEighths) {
  const auto points = SelfCheckPoints(2560, 1440);
  const uint32_t rows[] = {180, 540, 900, 1260};
  const uint32_t cols[] = {320, 960, 1600, 2240};
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const SamplePoint& p = points[j * 4 + i];
      EXPECT_EQ(p.x, cols[i]);
      EXPECT_EQ(p.y, rows[j]);
      // GL counts rows from the bottom: row 180 of 1440 from the top is GL row 1259.
      EXPECT_EQ(p.glY, 1440 - rows[j] - 1);
    }
}

TEST(SelfCheckPoints, IntegerDivisionOnOddSizes) {
  const auto points = SelfCheckPoints(7, 9);
  // rows 9*1/8=1, 9*3/8=3, 9*5/8=5, 9*7/8=7; columns 0, 2, 4, 6
  EXPECT_EQ(points[0].x, 0u);
  EXPECT_EQ(points[0].y, 1u);
  EXPECT_EQ(points[0].glY, 7u);
  EXPECT_EQ(points[15].x, 6u);
  EXPECT_EQ(points[15].y, 7u);
  EXPECT_EQ(points[15].glY, 1u);
  for (const SamplePoint& p : points) {
    EXPECT_LT(p.x, 7u);
    EXPECT_LT(p.glY, 9u);
  }
}

TEST(SelfCheckTally, AllMatch) {
  SelfCheckTally tally;
  for (const SamplePoint& p : SelfCheckPoints(64, 64)) tally.Add(p, {1, 2, 3}, {1, 2, 3});
  EXPECT_TRUE(tally.AllMatch());
  EXPECT_EQ(tally.Line(), "DXGI present self-check: 16 of 16 sampled pixels match the GL frame");
}

TEST(SelfCheckTally, KeepsFirstDifference) {
  SelfCheckTally tally;
  const auto points = SelfCheckPoints(64, 64);
  for (int i = 0; i < 16; ++i) {
    const Rgb gl{static_cast<uint8_t>(i), 20, 30};
    // From point 5 on, red still agrees while green and blue differ, so one equal channel is no
    // match. Point 5 is column 1 of row 1, at 64 x 3 / 8 = 24 both ways.
    const Rgb d3d = i < 5 ? gl : Rgb{static_cast<uint8_t>(i), 21, static_cast<uint8_t>(200 + i)};
    tally.Add(points[i], gl, d3d);
  }
  EXPECT_FALSE(tally.AllMatch());
  EXPECT_EQ(tally.Line(),
            "DXGI present self-check: 5 of 16 sampled pixels match the GL frame; first difference at (24,24): "
            "GL 5,20,30, D3D 5,21,205");
}

}  // namespace
}  // namespace tamrisk
