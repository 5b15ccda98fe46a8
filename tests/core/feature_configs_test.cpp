#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/feature_configs.h"

namespace tamrisk {
namespace {

TEST(LockStepModeOf, NumbersTheThreeModes) {
  EXPECT_EQ(LockStepModeOf(L"paced"), 1);
  EXPECT_EQ(LockStepModeOf(L"unpaced"), 2);
  EXPECT_EQ(LockStepModeOf(L"variable"), 3);
}

TEST(CaptureConfigFrom, TicksFromTheListAndTheFieldWatchLag) {
  struct Case {
    std::wstring ticks;
    bool fieldWatch, lag;
    std::vector<int32_t> imageTicks;
    int32_t tickOffset;
  };
  const Case cases[] = {
      {L"", false, false, {}, 0},
      {L"100, 200", false, false, {100, 200}, 0},
      {L" 3 ,\t,,-7,+8", true, false, {3, -7, 8}, 0},
      {L"12abc,x5,1 2", true, true, {12, 0, 12}, 1},  // leading digits only; spaces are dropped first
      {L"40", false, true, {40}, 0},                  // Lag without the field watch: no offset
  };
  for (const Case& c : cases) {
    Settings s;
    s.captureTicks = c.ticks;
    s.captureHashEvery = 25;
    s.captureDeterministic = true;
    s.fieldWatchEnabled = c.fieldWatch;
    s.fieldWatchLag = c.lag;
    const CaptureConfig config = CaptureConfigFrom(s, L"C:\\g\\Tamrisk");
    EXPECT_EQ(config.imageTicks, c.imageTicks);
    EXPECT_EQ(config.tickOffset, c.tickOffset);
    EXPECT_EQ(config.hashEvery, 25);
    EXPECT_TRUE(config.deterministic);
    EXPECT_EQ(config.basePath, L"C:\\g\\Tamrisk");
  }
}

TEST(CaptureWanted, AHashIntervalOrATickList) {
  Settings s;
  EXPECT_FALSE(CaptureWanted(s));
  s.captureHashEvery = 1;
  EXPECT_TRUE(CaptureWanted(s));
  s.captureHashEvery = 0;
  s.captureTicks = L"5";
  EXPECT_TRUE(CaptureWanted(s));
}

TEST(FieldWatchConfigFrom, PathsFileBesideThePluginUnlessItNamesADrive) {
  struct Case {
    std::wstring base, paths, expected;
  };
  const Case cases[] = {
      {L"C:\\g\\Tamrisk", L"fields.txt", L"C:\\g\\fields.txt"},
      {L"C:\\g\\Tamrisk", L"sub\\f.txt", L"C:\\g\\sub\\f.txt"},
      {L"C:/g/Tamrisk", L"f.txt", L"C:/g/f.txt"},
      {L"C:\\g\\Tamrisk", L"D:\\w\\f.txt", L"D:\\w\\f.txt"},  // a ":" means a full path
      {L"Tamrisk", L"f.txt", L"f.txt"},                    // no folder in the base path
  };
  for (const Case& c : cases) {
    Settings s;
    s.fieldWatchPaths = c.paths;
    EXPECT_EQ(FieldWatchConfigFrom(s, c.base).pathsFile, c.expected) << c.paths;
  }
}

TEST(FieldWatchConfigFrom, ClassesSplitAsAList) {
  Settings s;
  s.fieldWatchClasses = L" hpl::cA ,,\thpl::cB,";
  s.fieldWatchObjectsPerClass = 4096;
  s.fieldWatchLag = true;
  s.fieldWatchLagStageSetup = true;
  const FieldWatchConfig c = FieldWatchConfigFrom(s, L"C:\\g\\Tamrisk");
  EXPECT_EQ(c.classes, (std::vector<std::string>{"hpl::cA", "hpl::cB"}));
  EXPECT_EQ(c.objectsPerClass, 4096);
  EXPECT_TRUE(c.lag);
  EXPECT_TRUE(c.lagStageSetup);
}

}  // namespace
}  // namespace tamrisk
