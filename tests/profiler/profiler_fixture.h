#pragma once
// A zone profiler with a hand-driven clock: each hook's first time stamp is the
// one the test passes, and the second is that plus a fixed hook cost.
#include <gtest/gtest.h>

#include <memory>

#include "profiler/clock.h"
#include "profiler/frame_trace.h"
#include "profiler/zone_profiler.h"

namespace tamrisk::testing {

class ProfilerFixture : public ::testing::Test {
 protected:
  static constexpr uint32_t kMain = 100;
  static constexpr uint32_t kWorker = 200;

  void SetUp() override {
    SetClockFrequency(1e6, true);  // one tick per microsecond keeps the figures readable
    now_ = 0;
    hookCost_ = 0;
    frames_ = std::make_unique<FrameTrace>();
    frames_->SetActive(true);
    profiler_ = std::make_unique<ZoneProfiler>(*frames_, &FakeClock);
  }
  void TearDown() override { SetClockFrequency(3e9, false); }

  // Each hook reads the clock once more at the end of its own work.
  static uint64_t FakeClock() { return now_ + hookCost_; }

  void Begin(const char* name, uint64_t t, uint32_t thread = kMain, ZoneThreadState* stack = nullptr) {
    now_ = t;
    profiler_->OnBegin(stack ? *stack : StackOf(thread), thread, name, t);
  }
  void End(const char* name, uint64_t t, uint32_t thread = kMain, ZoneThreadState* stack = nullptr) {
    now_ = t;
    profiler_->OnEnd(stack ? *stack : StackOf(thread), thread, name, t);
  }
  ZoneThreadState& StackOf(uint32_t thread) { return thread == kMain ? mainStack_ : workerStack_; }

  // The node of a path of names from the root ("EngineLoop/GameLoop").
  int32_t NodeOf(std::initializer_list<const char*> path) const;
  ZoneNodeView View(int32_t slot) const { return *profiler_->ReadZoneNode(static_cast<uint32_t>(slot), false); }

  static inline uint64_t now_ = 0;
  static inline uint64_t hookCost_ = 0;
  std::unique_ptr<FrameTrace> frames_;
  std::unique_ptr<ZoneProfiler> profiler_;
  ZoneThreadState mainStack_{};
  ZoneThreadState workerStack_{};
};

}  // namespace tamrisk::testing
