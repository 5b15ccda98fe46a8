#include "render/mesh_animation.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <cstring>
#include <vector>

namespace tamrisk::mesh {
namespace {

#ifndef _WIN32  // the loop is called with the System V convention
// Runs the replacement loop on this machine: the 44 bytes at offset 0, the
// fall-through (offset 0x2C) returning 0, the skeleton job (offset 0x69)
// returning 1, the counter behind them.
class LoopMachine {
 public:
  LoopMachine() {
    page_ = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (page_ == MAP_FAILED) page_ = nullptr;
    if (page_ == nullptr) return;
    std::memset(page_, 0xCC, 4096);
    int32_t displacement = 0;
    NewCounterDisplacement(reinterpret_cast<uint64_t>(page_ + kCounterOffset),
                           reinterpret_cast<uint64_t>(page_ + (kNewLoadEndRva - kCheckRva)), displacement);
    const auto loop = ReplacementLoop(displacement);
    std::memcpy(page_, loop.data(), loop.size());
    const uint8_t none[] = {0xB8, 0, 0, 0, 0, 0xC3};  // mov eax, 0; ret
    const uint8_t job[] = {0xB8, 1, 0, 0, 0, 0xC3};   // mov eax, 1; ret
    std::memcpy(page_ + (kCheckEndRva - kCheckRva), none, sizeof none);
    std::memcpy(page_ + (kSkeletonJobRva - kCheckRva), job, sizeof job);
  }
  ~LoopMachine() {
    if (page_ != nullptr) munmap(page_, 4096);
  }
  bool ok() const { return page_ != nullptr; }

  // True when the loop reached the skeleton job.
  bool Run(uint32_t counter, const std::vector<uint32_t>& lastDrawn) {
    std::memcpy(page_ + kCounterOffset, &counter, sizeof counter);
    std::vector<std::vector<uint8_t>> subMeshes(lastDrawn.size(), std::vector<uint8_t>(64));
    std::vector<void*> pointers;
    for (size_t i = 0; i < lastDrawn.size(); ++i) {
      std::memcpy(subMeshes[i].data() + kLastDrawn, &lastDrawn[i], 4);
      pointers.push_back(subMeshes[i].data());
    }
    // System V: the third argument in RDX (the end), the fourth in RCX (the begin).
    using Entry = int (*)(void*, void*, void* const* end, void* const* begin);
    const auto entry = reinterpret_cast<Entry>(page_);
    return entry(nullptr, nullptr, pointers.data() + pointers.size(), pointers.data()) == 1;
  }

 private:
  static constexpr size_t kCounterOffset = 0x100;
  uint8_t* page_ = nullptr;
};

TEST(MeshCheckLoop, RunsTheSkeletonJobForTheCurrentAndThePreviousFrame) {
  LoopMachine machine;
  if (!machine.ok()) GTEST_SKIP() << "no executable memory";
  struct Case {
    uint32_t counter;
    std::vector<uint32_t> lastDrawn;
    bool job;
  };
  const Case cases[] = {
      {100, {100}, true},
      {100, {99}, true},
      {100, {98}, false},
      {100, {101}, false},  // drawn "later": a stale counter, not the frame before
      {100, {}, false},
      {0, {0xFFFFFFFFu}, true},  // across the wrap
      {1, {0xFFFFFFFFu}, false},
      {0, {0}, true},
      {100, {50, 60, 99}, true},  // the last of several
      {100, {50, 60, 70}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(machine.Run(c.counter, c.lastDrawn), c.job)
        << "counter " << c.counter << ", " << c.lastDrawn.size() << " sub-meshes";
    for (uint32_t last : c.lastDrawn) {
      if (DrawnRecently(c.counter, last)) {
        EXPECT_TRUE(c.job);
      }
    }
  }
}
#endif

TEST(MeshCheckLoop, ReplacesTheGameLoopByteForByteInLength) {
  EXPECT_EQ(CheckLoopPattern().size(), kLoopBytes);
  // The load's displacement from the end of the new load: the same counter the
  // game's load (ending 12 bytes later) reached.
  int32_t displacement = 0;
  ASSERT_TRUE(NewCounterDisplacement(0x140000000ull + kFrameCounterRva, 0x140000000ull + kNewLoadEndRva, displacement));
  EXPECT_EQ(displacement, 0x627384 + (kCounterOperandEndRva - kNewLoadEndRva));
  EXPECT_FALSE(NewCounterDisplacement(0x300000000ull, 0x100000000ull, displacement));
  EXPECT_TRUE(NewCounterDisplacement(0x100000000ull, 0x100000000ull + 0x7FFFFFFFull, displacement));
}

TEST(MeshCheckLoop, OnlyAddressesStrictlyInsideTheLoopAreUnsafe) {
  const uint64_t base = 0x140000000ull;
  const struct {
    uint64_t ip;
    bool inside;
  } cases[] = {{base + kCheckRva - 1, false}, {base + kCheckRva, false}, {base + kCheckRva + 1, true},
               {base + kCheckEndRva - 1, true}, {base + kCheckEndRva, false}, {base + kSkeletonJobRva, false}};
  for (const auto& c : cases) EXPECT_EQ(InsideCheckLoop(c.ip, base), c.inside) << std::hex << c.ip - base;
}

TEST(MeshDrawnCheck, ClassifiesWhatTheGameCheckFinds) {
  const struct {
    std::vector<uint32_t> lastDrawn;
    uint32_t counter;
    Drawn drawn;
  } cases[] = {
      {{7}, 7, Drawn::kCurrentFrame},   {{6}, 7, Drawn::kOnlyPrevious}, {{5}, 7, Drawn::kNot},
      {{6, 7}, 7, Drawn::kCurrentFrame}, {{}, 7, Drawn::kNot},            {{0xFFFFFFFFu}, 0, Drawn::kOnlyPrevious},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyDrawn(c.lastDrawn.data(), c.lastDrawn.size(), c.counter), c.drawn);
}

std::vector<float> Palette(int identities, int posed) {
  std::vector<float> palette;
  for (int i = 0; i < identities + posed; ++i) {
    for (int e = 0; e < 16; ++e) palette.push_back(e % 5 == 0 ? 1.0f : 0.0f);
    if (i >= identities) palette[palette.size() - 4] = 2.5f;  // a translation
  }
  return palette;
}

TEST(MeshBindPose, HalfOrMoreIdentitiesCount) {
  const struct {
    int identities, posed;
    bool bind;
  } cases[] = {{1, 0, true}, {1, 1, true}, {1, 2, false}, {0, 3, false}, {0, 0, false}, {3, 3, true}};
  for (const auto& c : cases) {
    const auto palette = Palette(c.identities, c.posed);
    EXPECT_EQ(MostlyBindPose(palette.data(), palette.size()), c.bind) << c.identities << "/" << c.posed;
  }
  auto nearly = Palette(1, 0);
  nearly[0] = 1.0009f;
  EXPECT_TRUE(MostlyBindPose(nearly.data(), nearly.size()));
  nearly[0] = 1.002f;
  EXPECT_FALSE(MostlyBindPose(nearly.data(), nearly.size()));
  EXPECT_FALSE(MostlyBindPose(nearly.data(), 15));  // less than one matrix
}

TEST(MeshEntityList, KeepsEachEntityOnceAndNeverGrows) {
  EntityList list;
  list.Reserve(8);
  const size_t capacity = list.capacity();
  for (uintptr_t e : {0x30u, 0x10u, 0x30u, 0x20u}) EXPECT_TRUE(list.Add(e));
  while (list.size() < capacity) EXPECT_TRUE(list.Add(0x40));
  EXPECT_FALSE(list.Add(0x50));
  EXPECT_EQ(list.capacity(), capacity);
  list.SortUnique();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], 0x10u);
  EXPECT_EQ(list[3], 0x40u);
  EXPECT_TRUE(list.Contains(0x20));
  EXPECT_FALSE(list.Contains(0x50));
  list.Remove(0x20);
  EXPECT_FALSE(list.Contains(0x20));
  EXPECT_EQ(list.size(), 3u);

  EntityList other;
  other.Reserve(4);
  other.Swap(list);
  EXPECT_EQ(list.size(), 0u);
  EXPECT_EQ(other.size(), 3u);
}

TEST(MeshPinnedMatrices, FindsEveryPinnedSubMeshAndNoOther) {
  PinnedMatrices pinned;
  pinned.Reserve(8);
  float matrix[16] = {};
  for (uintptr_t s : {0x500u, 0x100u, 0x300u}) {
    matrix[12] = static_cast<float>(s);
    pinned.Add(s, matrix);
  }
  pinned.Sort();
  for (uintptr_t s : {0x100u, 0x300u, 0x500u}) {
    const float* found = pinned.Find(s);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found[12], static_cast<float>(s));
  }
  for (uintptr_t s : {0x0u, 0x200u, 0x600u}) EXPECT_EQ(pinned.Find(s), nullptr);
  pinned.Clear();
  EXPECT_EQ(pinned.Find(0x100), nullptr);
}

TEST(MeshReport, LinesNameTheWindowAndTheModes) {
  AnimationCounters before, after;
  after.checks = 12;
  after.drawnCurrent = 9;
  after.onlyPrevious = 3;
  after.givenUpdate = 2;
  after.mainPalettes = 5;
  after.mainTicks = 3000000;
  after.pinned = 10;
  after.pinnedReads = 8;
  after.movedOn = 4;
  before.checks = 2;
  const AnimationCounters w = after - before;
  EXPECT_EQ(CheckLine(w, true),
            "  mesh animation: 10 checks, drawn in the current render frame 9, only in the previous one 3 (2 of them "
            "given their skeleton update) | check patched");
  EXPECT_NE(CheckLine(w, false).find(" | check as the game has it"), std::string::npos);
  EXPECT_EQ(PaletteLine(w, 1e9, true),
            "  bone palettes: main thread 5 at releases (3.00 ms, 0 mostly in the bind pose), render side 0 rebuilt (0 "
            "mostly in the bind pose), 0 left to the main thread's | model matrices: 10 pinned, 8 render-side reads "
            "from them, 4 of those where the live one had moved on");
  const std::string renderOnly = PaletteLine(w, 1e9, false);
  EXPECT_EQ(renderOnly.substr(renderOnly.size() - 37), " | render side only, as the game does");
}

}  // namespace
}  // namespace tamrisk::mesh
