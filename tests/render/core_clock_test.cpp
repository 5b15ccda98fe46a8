// The core clock's arithmetic, slots and window line. Sampling uses the real time
// stamp, so only the counts and the ordering of its figures are checked.
#include <gtest/gtest.h>

#include "render/core_clock.h"

namespace tamrisk {
namespace {

// The slots and the sampling switch outlive a test, so each test begins with emptied slots and
// ends by switching sampling off and emptying them again. Taking a slot is what empties it, so the
// results are dropped.
class CoreClock : public ::testing::Test {
 protected:
  CoreClock() { Drain(); }
  ~CoreClock() override {
    SetCoreClockSampling(false);
    Drain();
  }
  static void Drain() {
    for (uint32_t slot = 0; slot < kCoreClockSlots; ++slot) TakeCoreClockSlot(slot);
  }
};

TEST_F(CoreClock, MhzFromTicksAndCounterFrequency) {
  // The nonzero results fit 8192 / ticks * tscHz / 1e6: 4096 ticks at 2e9 give 2 * 2000 = 4000.
  // Zero ticks must give 0, where a plain division would give infinity.
  const struct {
    uint64_t ticks;
    double tscHz;
    double mhz;
  } cases[] = {{8192, 1e9, 1000}, {4096, 2e9, 4000}, {16384, 3e9, 1500}, {0, 3e9, 0}, {100, 0, 0}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(CoreClockMhz(c.ticks, c.tscHz), c.mhz) << c.ticks << " " << c.tscHz;
}

TEST_F(CoreClock, ChainIsTheWrittenRecurrenceAndKeepsBitZero) {
  for (const uint32_t start : {1u, 3u, 0x9E3779B9u, 0xFFFFFFFFu}) {
    uint32_t h = start;
    // With i even and the multiplier of h odd, each step flips bit zero. The loop makes 2048
    // steps, an even number, so an odd start ends odd. The unsigned arithmetic may wrap; the cast
    // keeps the low 32 bits.
    for (uint64_t i = 0; i < 4096; i += 2)
      h = static_cast<uint32_t>(1 + i * 0x9E3779B2ull - static_cast<uint64_t>(h) * 0x19339Full);
    EXPECT_EQ(RunCoreClockChain(start), h) << start;
    EXPECT_EQ(RunCoreClockChain(start) & 1, 1u) << start;
  }
}

TEST_F(CoreClock, SlotKeepsSumMinMaxAndCountUntilTaken) {
  for (const double mhz : {3000.0, 2500.0, 3500.0}) AddCoreClockSample(kCoreClockRenderThread, mhz);
  AddCoreClockSample(kCoreClockMainThread, 4000);
  AddCoreClockSample(2, 1);  // no such slot

  const CoreClockFigures render = TakeCoreClockSlot(kCoreClockRenderThread);
  EXPECT_EQ(render.count, 3u);
  EXPECT_EQ(render.sumMhz, 9000);
  EXPECT_EQ(render.minMhz, 2500);
  EXPECT_EQ(render.maxMhz, 3500);
  const CoreClockFigures main = TakeCoreClockSlot(kCoreClockMainThread);
  EXPECT_EQ(main.count, 1u);
  EXPECT_EQ(main.minMhz, 4000);
  EXPECT_EQ(main.maxMhz, 4000);
  EXPECT_EQ(TakeCoreClockSlot(2).count, 0u);

  // The first take has reset every figure, not just the count.
  const CoreClockFigures again = TakeCoreClockSlot(kCoreClockRenderThread);
  EXPECT_EQ(again.count, 0u);
  EXPECT_EQ(again.sumMhz, 0);
  EXPECT_EQ(again.minMhz, 0);
  EXPECT_EQ(again.maxMhz, 0);
}

TEST_F(CoreClock, FirstSampleAfterATakeSetsTheMinimum) {
  AddCoreClockSample(kCoreClockMainThread, 1000);
  TakeCoreClockSlot(kCoreClockMainThread);
  // If the take left the minimum at 0 or at the old 1000, 4200 could not replace it.
  AddCoreClockSample(kCoreClockMainThread, 4200);
  AddCoreClockSample(kCoreClockMainThread, 4400);
  const CoreClockFigures figures = TakeCoreClockSlot(kCoreClockMainThread);
  EXPECT_EQ(figures.minMhz, 4200);
  EXPECT_EQ(figures.maxMhz, 4400);
}

TEST_F(CoreClock, SamplesOnlyWhenEnabledAndForTwoSlots) {
  // Sampling is still off here, so the call must leave the slot empty.
  SampleCoreClock(kCoreClockRenderThread);
  EXPECT_FALSE(CoreClockEnabled());
  EXPECT_EQ(TakeCoreClockSlot(kCoreClockRenderThread).count, 0u);

  SetCoreClockSampling(true);
  EXPECT_TRUE(CoreClockEnabled());
  for (int i = 0; i < 5; ++i) SampleCoreClock(kCoreClockRenderThread);
  SampleCoreClock(kCoreClockMainThread);
  SampleCoreClock(2);
  const CoreClockFigures render = TakeCoreClockSlot(kCoreClockRenderThread);
  EXPECT_EQ(render.count, 5u);
  EXPECT_GT(render.minMhz, 0);
  EXPECT_LE(render.minMhz, render.maxMhz);
  // The sum is rounded as samples are added, so it may miss 5 times the minimum or maximum by a
  // hair when all five are nearly equal; the factors allow for that.
  EXPECT_GE(render.sumMhz, 5 * render.minMhz * (1 - 1e-12));
  EXPECT_LE(render.sumMhz, 5 * render.maxMhz * (1 + 1e-12));
  EXPECT_EQ(TakeCoreClockSlot(kCoreClockMainThread).count, 1u);
}

TEST_F(CoreClock, WindowLine) {
  EXPECT_EQ(FormatCoreClockLine({}, {}),
            "  core clock (estimate): render thread 0 MHz (min 0, max 0, 0 samples), main thread 0 MHz (min 0, max 0, "
            "0 samples)");
  // The fields are count, sum, minimum and maximum. The line shows the mean, 12000 / 4 = 3000 and
  // 7350 / 3 = 2450, and rounds to whole MHz: 3100.6 becomes 3101.
  EXPECT_EQ(FormatCoreClockLine({4, 12000, 2900.4, 3100.6}, {3, 7350, 2400, 2500}),
            "  core clock (estimate): render thread 3000 MHz (min 2900, max 3101, 4 samples), main thread 2450 MHz "
            "(min 2400, max 2500, 3 samples)");
}

TEST_F(CoreClock, WindowLineFromTheTakenSlots) {
  AddCoreClockSample(kCoreClockRenderThread, 3200);
  AddCoreClockSample(kCoreClockRenderThread, 3000);
  const CoreClockFigures render = TakeCoreClockSlot(kCoreClockRenderThread);
  const CoreClockFigures main = TakeCoreClockSlot(kCoreClockMainThread);
  EXPECT_EQ(FormatCoreClockLine(render, main),
            "  core clock (estimate): render thread 3100 MHz (min 3000, max 3200, 2 samples), main thread 0 MHz (min "
            "0, max 0, 0 samples)");
}

}  // namespace
}  // namespace tamrisk
