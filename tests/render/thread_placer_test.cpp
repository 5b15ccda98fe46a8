// The placement sequence on a fake machine whose pins fail the way Windows' do:
// a mask naming a CPU outside the process mask (or no CPU) is refused with error 87.
#include <gtest/gtest.h>

#include <utility>

#include "core/log_format.h"
#include "render/thread_placer.h"
#include "tests/render/machines.h"

namespace tamrisk {
namespace {

using namespace machines;

// The expected warnings below spell this number out as "error 87", so the two have to change
// together.
constexpr uint32_t kInvalidParameter = 87;

// Both threads start with the process mask as their affinity. That is where the "was 0x3" in the
// expected lines comes from, and why a mask still at 0x3 afterwards means not pinned or put back.
class FakeMachine final : public PlacementSystem {
 public:
  FakeMachine(std::vector<CoreRecord> cores, uint64_t processMask, uint32_t cpu)
      : mainMask(processMask), renderMask(processMask), cores_(std::move(cores)), processMask_(processMask), cpu_(cpu) {}

  // The CPU number is written even when the answer is false, so a caller has to go by the return
  // value.
  bool CurrentCpu(uint32_t& cpu) override {
    cpu = cpu_;
    return groupZero;
  }
  std::vector<CoreRecord> Cores() override { return cores_; }
  std::vector<double> BusyShares() override { return kAllIdle; }
  std::optional<uint64_t> ProcessMask() override { return processMask_; }
  PinResult PinMainThread(uint64_t mask) override { return Pin(mainMask, mask); }
  PinResult PinRenderThread(uint64_t mask) override {
    // Counted before the mask is checked, so a refused attempt counts too and zero means the call
    // was never made.
    renderPinCalls += 1;
    return Pin(renderMask, mask);
  }
  void Log(int level, const std::string& line) override { lines.emplace_back(level, line); }

  bool groupZero = true;
  uint64_t mainMask, renderMask;  // the threads' affinity now
  int renderPinCalls = 0;
  // Level and text in the order logged. Tests compare the whole list, so an extra line fails as
  // surely as a missing one.
  std::vector<std::pair<int, std::string>> lines;

 private:
  // Changes whichever thread's mask it is handed and returns the old one, which a caller needs to
  // undo the pin. With process mask 0x3, a mask of 0x4 leaves 0x4 & ~0x3 = 0x4 and is refused with
  // the thread unchanged; 0x2 leaves 0 and is accepted, returning 0x3 the first time.
  PinResult Pin(uint64_t& thread, uint64_t mask) const {
    if (mask == 0 || (mask & ~processMask_) != 0) return {false, 0, kInvalidParameter};
    return {true, std::exchange(thread, mask), 0};
  }

  std::vector<CoreRecord> cores_;
  uint64_t processMask_;
  uint32_t cpu_;
};

using Lines = std::vector<std::pair<int, std::string>>;

// Expected when the "cores" kind has two cores to choose from; the case with a single core logs no
// such part.
constexpr char kTwoCoreChoice[] =
    "; chosen by DPC and interrupt time since boot: main thread's CPU 0.00 %, render thread's core 0.00 %, busiest "
    "CPU 0 0.00 %";

TEST(PlaceThreadsOn, PinnedBothWaysOrNotAtAll) {
  const struct {
    const char* name;
    std::vector<CoreRecord> cores;
    uint64_t processMask;
    uint32_t cpu;
    PlacementRequest request;
    // The expected return value: true just where both threads were pinned to the same CPU. Two
    // equal masks of 0x3 after a failure still give false.
    bool wantOneCpu;
    uint64_t wantMain, wantRender;  // the threads' masks afterwards
    Lines wantLines;
  } cases[] = {
      {"same: one CPU, spins off", kTwoCores, 0x3, 1, {kAffinitySame, -1, 0}, true, 0x2, 0x2,
       {{kInfo, "Render thread: main thread pinned to CPU mask 0x2 (was 0x3, on CPU 1), render thread to 0x2; both "
                "threads on one CPU: spins off"}}},
      {"sibling without hyperthreads: one CPU, spins off", kTwoCores, 0x3, 0, {kAffinitySibling, -1, 0}, true, 0x1,
       0x1,
       {{kInfo, "Render thread: main thread pinned to CPU mask 0x1 (was 0x3, on CPU 0), render thread to 0x1; both "
                "threads on one CPU: spins off"}}},
      {"sibling with a hyperthread: apart", {{0x3, 0}}, 0x3, 0, {kAffinitySibling, -1, 0}, false, 0x1, 0x2,
       {{kInfo, "Render thread: main thread pinned to CPU mask 0x1 (was 0x3, on CPU 0), render thread to 0x2"}}},
      {"cores on one core: one CPU, spins off", {{0x3, 0}}, 0x3, 1, {kAffinityCores, -1, 0}, true, 0x2, 0x2,
       {{kInfo, "Render thread: main thread pinned to CPU mask 0x2 (was 0x3, on CPU 1), render thread to 0x2; both "
                "threads on one CPU: spins off"}}},
      {"cores with MainCpu and RenderMask on one CPU", kTwoCores, 0x3, 0, {kAffinityCores, 1, 0x2}, true, 0x2, 0x2,
       {{kInfo, std::string("Render thread: main thread pinned to CPU mask 0x2 (was 0x3, on CPU 0), render thread to "
                            "0x2") +
                    kTwoCoreChoice + "; set by [RenderThread] MainCpu/RenderMask; both threads on one CPU: spins off"}}},
      {"cores on two cores: apart", kTwoCores, 0x3, 1, {kAffinityCores, -1, 0}, false, 0x1, 0x2,
       {{kInfo, std::string("Render thread: main thread pinned to CPU mask 0x1 (was 0x3, on CPU 1), render thread to "
                            "0x2") +
                    kTwoCoreChoice}}},
      {"MainCpu 63 on two CPUs: the main pin fails, nothing pinned", kTwoCores, 0x3, 0, {kAffinityCores, 63, 0}, false,
       0x3, 0x3, {{kWarn, "Render thread: cannot pin the main thread to CPU mask 0x8000000000000000: error 87"}}},
      {"RenderMask beyond the machine: the render pin fails, the main thread unpinned again", kTwoCores, 0x3, 0,
       {kAffinityCores, -1, 0x4}, false, 0x3, 0x3,
       {{kWarn, "Render thread: cannot pin the render thread to CPU mask 0x4: error 87"}}},
      {"none: nothing at all", kTwoCores, 0x3, 0, {kAffinityNone, 1, 0x2}, false, 0x3, 0x3, {}},
      {"an unknown kind: nothing at all", kTwoCores, 0x3, 0, {7, -1, 0}, false, 0x3, 0x3, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case, so no pin or log line carries over.
    FakeMachine machine(c.cores, c.processMask, c.cpu);
    EXPECT_EQ(PlaceThreadsOn(machine, c.request), c.wantOneCpu);
    // In the RenderMask 0x4 case the main pin succeeds first, so finding 0x3 here shows that the
    // old mask was restored.
    EXPECT_EQ(machine.mainMask, c.wantMain);
    EXPECT_EQ(machine.renderMask, c.wantRender);
    EXPECT_EQ(machine.lines, c.wantLines);
  }
}

// The masks alone can't tell a render pin that was never tried from one that was refused, so this
// counts the calls. CPU 63 becomes a mask with only bit 63 set, which lies outside 0x3.
TEST(PlaceThreadsOn, FailedMainPinLeavesTheRenderThreadAlone) {
  FakeMachine machine(kTwoCores, 0x3, 0);
  EXPECT_FALSE(PlaceThreadsOn(machine, {kAffinityCores, 63, 0}));
  EXPECT_EQ(machine.renderPinCalls, 0);
}

TEST(PlaceThreadsOn, OutsideGroupZeroWarnsAndPinsNothing) {
  FakeMachine machine(kTwoCores, 0x3, 0);
  // Has to be set before placing, since it is what CurrentCpu returns.
  machine.groupZero = false;
  EXPECT_FALSE(PlaceThreadsOn(machine, {kAffinitySame, -1, 0}));
  EXPECT_EQ(machine.lines, (Lines{{kWarn, "Render thread: main thread outside CPU group 0; not pinned"}}));
  EXPECT_EQ(machine.mainMask, 0x3u);
  EXPECT_EQ(machine.renderPinCalls, 0);
}

}  // namespace
}  // namespace tamrisk
