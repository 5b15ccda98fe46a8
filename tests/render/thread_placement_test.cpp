// The mask choice for each affinity kind over made-up machines, and the log lines.
#include <gtest/gtest.h>

#include "render/thread_placement.h"
#include "tests/render/machines.h"

namespace tamrisk {
namespace {

using namespace machines;

// Added after any note on the choice when MainCpu or RenderMask is set.
constexpr char kSetBy[] = "; set by [RenderThread] MainCpu/RenderMask";
// With all shares equal the busiest CPU named is the first, CPU 0.
constexpr char kIdleChoice[] =
    "; chosen by DPC and interrupt time since boot: main thread's CPU 0.00 %, render thread's core 0.00 %, busiest "
    "CPU 0 0.00 %";

// One input with its expected masks and note. Empty shares mean that there are no busy times, an
// empty processMask that the mask is not known, and mainCpu -1 and renderMask 0 that the setting
// is not used.
struct DecisionCase {
  const char* name;
  uint8_t kind;
  uint32_t cpu;
  std::vector<CoreRecord> cores;
  std::vector<double> shares;
  std::optional<uint64_t> processMask;
  // Becomes a mask of one bit, 3 giving 0x8; 64 is past the last bit and gives 0.
  int32_t mainCpu;
  uint64_t renderMask;
  uint64_t wantMain;
  uint64_t wantRender;
  // Settings replace the masks but keep the note on the choice, so one note can hold both texts.
  std::string wantNote;
};

// For separate cores each core is cut down to the process mask, and its share is the sum over the
// CPUs left. With mask 0x1A (CPUs 1, 3 and 4) the cores become 0x2, 0x8 and 0x10 with shares 0.01,
// 0.03 and 0.02: the main thread takes 0x2, the render thread 0x10. The main thread gets one CPU,
// the least busy of its core; the render thread gets all that is left of the second core. Where no
// choice is possible, the main thread stays on the current CPU and the render thread takes the
// next core, wrapping round.
const DecisionCase kDecisionCases[] = {
    {"same: both on the current CPU", kAffinitySame, 5, kHyperthreaded, kAllIdle, 0xFF, -1, 0, 0x20, 0x20, ""},
    {"sibling: the other hyperthread", kAffinitySibling, 2, kHyperthreaded, {}, {}, -1, 0, 0x4, 0x8, ""},
    {"sibling: the lowest other CPU of the core", kAffinitySibling, 3, kHyperthreaded, {}, {}, -1, 0, 0x8, 0x4, ""},
    {"sibling without hyperthreads: the same CPU", kAffinitySibling, 2, kNoHyperthreads, {}, {}, -1, 0, 0x4, 0x4, ""},
    {"sibling with the CPU in no core: the same CPU", kAffinitySibling, 1, {}, {}, {}, -1, 0, 0x2, 0x2, ""},
    {"cores: MainCpu and RenderMask win over the choice", kAffinityCores, 0, kHyperthreaded, kAllIdle, 0xFF, 3, 0x30,
     0x8, 0x30, std::string(kIdleChoice) + kSetBy},
    {"cores: MainCpu alone, render thread on the next core", kAffinityCores, 0, kHyperthreaded, {}, 0xFF, 3, 0, 0x8,
     0xC, kSetBy},
    {"cores: RenderMask alone", kAffinityCores, 6, kHyperthreaded, {}, 0xFF, -1, 0x30, 0x40, 0x30, kSetBy},
    {"cores: MainCpu past 63 leaves no CPU", kAffinityCores, 0, kHyperthreaded, {}, 0xFF, 64, 0, 0, 0xC, kSetBy},
    {"cores: one class, all idle: the first two cores in table order", kAffinityCores, 6, kHyperthreaded, kAllIdle,
     0xFF, -1, 0, 0x1, 0xC, kIdleChoice},
    {"cores: 32 cores, all idle: still the first two in table order", kAffinityCores, 63, kThirtyTwoCores,
     std::vector<double>(64, 0.0), ~uint64_t{0}, -1, 0, 0x1, 0xC, kIdleChoice},
    {"cores: two classes: only the best class's cores", kAffinityCores, 4, kHybrid,
     {0.3, 0.1, 0.05, 0.05, 0, 0, 0, 0}, 0xFF, -1, 0, 0x4, 0x3,
     "; chosen by DPC and interrupt time since boot: main thread's CPU 5.00 %, render thread's core 40.00 %, busiest "
     "CPU 0 30.00 %"},
    {"cores: a process kept to efficiency cores chooses among them", kAffinityCores, 4, kHybrid,
     {0.3, 0.1, 0.05, 0.05, 0, 0, 0, 0}, 0xF0, -1, 0, 0x10, 0x20,
     "; chosen by DPC and interrupt time since boot: main thread's CPU 0.00 %, render thread's core 0.00 %, busiest "
     "CPU 0 30.00 %"},
    {"cores: a restricted process mask: the intersections, ordered by share", kAffinityCores, 4, kHyperthreaded,
     {0.5, 0.01, 0, 0.03, 0.02, 0, 0, 0}, 0x1A, -1, 0, 0x2, 0x10,
     "; chosen by DPC and interrupt time since boot: main thread's CPU 1.00 %, render thread's core 2.00 %, busiest "
     "CPU 0 50.00 %"},
    {"cores: the least busy CPU of the least busy core for the main thread", kAffinityCores, 0, kHyperthreaded,
     {0.01, 0.02, 0.005, 0, 0.03, 0.03, 0.5, 0.1}, 0xFF, -1, 0, 0x8, 0x3,
     "; chosen by DPC and interrupt time since boot: main thread's CPU 0.00 %, render thread's core 3.00 %, busiest "
     "CPU 6 50.00 %"},
    {"cores: one candidate: the next core", kAffinityCores, 2, kHyperthreaded, kAllIdle, 0x3, -1, 0, 0x4, 0x30, ""},
    {"cores: the next core wraps round", kAffinityCores, 7, kHyperthreaded, kAllIdle, 0x3, -1, 0, 0x80, 0x3, ""},
    {"cores: no busy shares: the next core", kAffinityCores, 0, kHyperthreaded, {}, 0xFF, -1, 0, 0x1, 0xC, ""},
    {"cores: no process mask: the next core", kAffinityCores, 0, kHyperthreaded, kAllIdle, {}, -1, 0, 0x1, 0xC, ""},
    {"cores: one core only: nothing chosen", kAffinityCores, 0, kOneCore, {0}, 0x1, -1, 0, 0x1, 0x1, ""},
    {"cores: the CPU in no core: nothing chosen", kAffinityCores, 9, kNoHyperthreads, {}, 0x20F, -1, 0, 0x200, 0x200,
     ""},
};

TEST(PlacementDecision, MasksAndNoteForEachCase) {
  for (const DecisionCase& c : kDecisionCases) {
    SCOPED_TRACE(c.name);
    PlacementInput input;
    input.kind = c.kind;
    input.currentCpu = c.cpu;
    input.cores = c.cores;
    input.busyShares = c.shares;
    input.processMask = c.processMask;
    input.mainCpu = c.mainCpu;
    input.renderMask = c.renderMask;
    const std::optional<Placement> placement = DecidePlacement(input);
    // Each row decides something: with nothing to choose, both masks name the current CPU.
    ASSERT_TRUE(placement.has_value());
    EXPECT_EQ(placement->mainMask, c.wantMain);
    EXPECT_EQ(placement->renderMask, c.wantRender);
    EXPECT_EQ(placement->note, c.wantNote);
  }
}

TEST(PlacementDecision, KindsThatDoNotPinDecideNothing) {
  // 4 and 255 are outside the known kinds and act as none. MainCpu is set below to show that a
  // setting alone does not pin.
  for (const uint8_t kind : {uint8_t{kAffinityNone}, uint8_t{4}, uint8_t{255}}) {
    PlacementInput input;
    input.kind = kind;
    input.cores = kHyperthreaded;
    input.busyShares = kAllIdle;
    input.processMask = 0xFF;
    input.mainCpu = 3;
    EXPECT_FALSE(DecidePlacement(input).has_value()) << int{kind};
  }
}

TEST(PlacementDecision, BusyShareChoiceGivesUpWithoutTwoCandidates) {
  EXPECT_FALSE(ChooseByBusyShare(kHyperthreaded, {}, 0xFF));
  EXPECT_FALSE(ChooseByBusyShare(kHyperthreaded, kAllIdle, std::nullopt));
  // CPUs 2 and 3 are one core, so there is no second candidate.
  EXPECT_FALSE(ChooseByBusyShare(kHyperthreaded, kAllIdle, 0xC));
  // CPU 8 is in none of the four cores, so no candidate is left.
  EXPECT_FALSE(ChooseByBusyShare(kHyperthreaded, kAllIdle, 0x100));
  EXPECT_FALSE(ChooseByBusyShare(kOneCore, kAllIdle, 0xFF));
  // CPUs 0 and 2, one in each of two cores: a core counts with a single CPU left.
  EXPECT_TRUE(ChooseByBusyShare(kHyperthreaded, kAllIdle, 0x5));
}

TEST(PlacementDecision, OneCpuMeansTheSameSingleCpu) {
  const struct {
    uint64_t main, render;
    bool oneCpu;
  } cases[] = {{0x4, 0x4, true},  {0x8000000000000000, 0x8000000000000000, true}, {0x4, 0x8, false},
               {0xC, 0xC, false}, {0x4, 0xC, false}, {0, 0, false}};
  // True needs equal masks with exactly one bit. Equal masks of 0xC still leave two CPUs to run
  // side by side, and two empty masks name no CPU.
  for (const auto& c : cases) EXPECT_EQ(OnOneCpu(c.main, c.render), c.oneCpu) << std::hex << c.main << " " << c.render;
}

TEST(PlacementDecision, KindsAndSettingsThatPutBothThreadsOnOneCpu) {
  // A single hyperthreaded core counts as one CPU: with no second core nothing is chosen, and both
  // threads stay on CPU 0 without using its sibling. With two cores the choice puts the main
  // thread on CPU 0, mask 0x1, so RenderMask 0x1 meets it there.
  const struct {
    const char* name;
    uint8_t kind;
    std::vector<CoreRecord> cores;
    int32_t mainCpu;
    uint64_t renderMask;
    bool oneCpu;
  } cases[] = {
      {"same", kAffinitySame, kHyperthreaded, -1, 0, true},
      {"sibling without hyperthreads", kAffinitySibling, kNoHyperthreads, -1, 0, true},
      {"sibling with hyperthreads", kAffinitySibling, kHyperthreaded, -1, 0, false},
      {"cores on one core", kAffinityCores, kOneCore, -1, 0, true},
      {"cores on one hyperthreaded core", kAffinityCores, {{0x3, 0}}, -1, 0, true},
      {"cores with MainCpu and RenderMask on one CPU", kAffinityCores, kHyperthreaded, 1, 0x2, true},
      {"cores with RenderMask on the main thread's CPU", kAffinityCores, kTwoCores, -1, 0x1, true},
      {"cores on two cores", kAffinityCores, kTwoCores, -1, 0, false},
  };
  for (const auto& c : cases) {
    PlacementInput input;
    input.kind = c.kind;
    input.currentCpu = 0;
    input.cores = c.cores;
    input.busyShares = kAllIdle;
    input.processMask = 0xFF;
    input.mainCpu = c.mainCpu;
    input.renderMask = c.renderMask;
    const std::optional<Placement> placement = DecidePlacement(input);
    ASSERT_TRUE(placement.has_value()) << c.name;
    EXPECT_EQ(OnOneCpu(placement->mainMask, placement->renderMask), c.oneCpu) << c.name;
  }
}

TEST(PlacementLines, PinnedLineWithNoteAndSpinsOff) {
  // The note already begins with a semicolon, so it goes on as it stands.
  const Placement apart{0x8, 0x30, kSetBy};
  EXPECT_EQ(FormatPinnedLine(apart, 0xFF, 2, false),
            "Render thread: main thread pinned to CPU mask 0x8 (was 0xFF, on CPU 2), render thread to 0x30; set by "
            "[RenderThread] MainCpu/RenderMask");
  // The top bit checks that a 64-bit mask is printed whole. The last argument adds the text about
  // spins.
  const Placement together{0x8000000000000000, 0x8000000000000000, ""};
  EXPECT_EQ(FormatPinnedLine(together, 0xFFFFFFFFFFFFFFFF, 63, true),
            "Render thread: main thread pinned to CPU mask 0x8000000000000000 (was 0xFFFFFFFFFFFFFFFF, on CPU 63), "
            "render thread to 0x8000000000000000; both threads on one CPU: spins off");
}

TEST(PlacementLines, PinFailedLineNamesTheThreadMaskAndError) {
  // The mask is printed in hex, the error code in decimal.
  EXPECT_EQ(FormatPinFailedLine("main thread", 0x8000000000000000, 87),
            "Render thread: cannot pin the main thread to CPU mask 0x8000000000000000: error 87");
  EXPECT_EQ(FormatPinFailedLine("render thread", 0x30, 5),
            "Render thread: cannot pin the render thread to CPU mask 0x30: error 5");
}

}  // namespace
}  // namespace tamrisk
