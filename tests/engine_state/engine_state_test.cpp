// Engine objects built in ordinary memory, read through a reader that faults
// (returns false) outside the regions the test registered.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "host/engine_state.h"

namespace tamrisk {
namespace {

// The start and size of each readable region. Object adds its own on construction, and the
// fixture's destructor clears the list.
std::vector<std::pair<uintptr_t, size_t>> g_mapped;

bool FakeRead(const void* address, void* destination, size_t byteCount) {
  const auto at = reinterpret_cast<uintptr_t>(address);
  for (const auto& [start, size] : g_mapped) {
    // The whole read has to fit in one region. In a 512-byte object, 8 bytes at offset 504 are
    // readable and 8 bytes at 508 are not. Null and the made-up vtable addresses lie in no region
    // and fail as well.
    if (at >= start && at + byteCount <= start + size) {
      std::memcpy(destination, address, byteCount);
      return true;
    }
  }
  return false;
}

// Objects are never freed during the run: a validated engine is trusted at its
// address for good, so no later test may get an earlier test's address back.
std::deque<std::vector<uint8_t>> g_storage;

// A block of zeroed memory standing for one engine object, so a field that is not set reads as 0
// or null. The bytes live in g_storage; a deque keeps references to its elements valid when more
// are added at the end, so earlier objects stay where they are.
struct Object {
  explicit Object(size_t size = 512) : bytes(g_storage.emplace_back(size)) {
    g_mapped.emplace_back(Address(), bytes.size());
  }
  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(bytes.data()); }
  // The type of the value decides how many bytes are written, so callers name it where a plain
  // literal would have the wrong width. Offsets are not checked and have to stay inside the
  // object.
  template <typename T>
  void Set(uint32_t offset, T value) { std::memcpy(bytes.data() + offset, &value, sizeof value); }
  std::vector<uint8_t>& bytes;
};

// Vtables only need distinct addresses.
const uintptr_t kVtables[] = {0x1000, 0x2000, 0x3000, 0x4000, 0x5000, 0x6000, 0x7000};
const char* const kNames[] = {"hpl::cInput", "hpl::cLowLevelInputSDL", "cLuxDebugHandler", "cLuxSaveHandler",
                              "hpl::cScene", "hpl::cViewport", "hpl::cCamera"};
// The enum values index kVtables, kNames and catalogue_, so all of them have to keep the same
// order.
enum { kInput, kLowLevel, kDebug, kSave, kScene, kViewport, kCamera };

// Builds a complete, valid set of engine objects for each test, linked by pointers at the offsets
// the reader uses. A test then breaks one link or value and checks that the matching getter gives
// nothing.
class EngineStateTest : public ::testing::Test {
 protected:
  // The image is just large enough for its .data section: 0x950000 + 0x20000 = 0x970000. It has to
  // be real memory because the global slots are read from it.
  EngineStateTest() : image_(0x970000) {
    host_.base = image_.Address();
    host_.imageSize = image_.bytes.size();
    SectionInfo data;
    // Six bytes, so that the terminating zero is copied along with the five characters.
    std::memcpy(data.name, ".data", 6);
    data.start = host_.base + 0x950000;
    data.size = 0x20000;
    host_.sections.push_back(data);
    for (int i = 0; i < 7; ++i) catalogue_.push_back(VtableRecord{kVtables[i], 4, 0, kNames[i], {}});

    // The engine points to the timer at 72 and to the input at 256. It also holds the game clock
    // at 8, the LimitFPS flag at 136 and the variable update flag at 137.
    engine_.Set<uintptr_t>(72, timer_.Address());
    engine_.Set<double>(8, 12.5);
    engine_.Set<uint8_t>(136, 1);
    engine_.Set<uint8_t>(137, 1);
    engine_.Set<uintptr_t>(256, input_.Address());
    // The update rate is at 40 and the pass limit at 56. Both have to be plausible before an
    // engine is accepted.
    timer_.Set<uint32_t>(40, 60);
    timer_.Set<uint32_t>(56, 4);
    input_.Set<uintptr_t>(0, kVtables[kInput]);
    input_.Set<uintptr_t>(136, lowLevel_.Address());
    lowLevel_.Set<uintptr_t>(0, kVtables[kLowLevel]);
    // The game object begins with a pointer to the engine, not a vtable. It is recognised by that
    // pointer matching the current engine.
    game_.Set<uintptr_t>(0, engine_.Address());
    game_.Set<uintptr_t>(224, debug_.Address());
    game_.Set<uintptr_t>(320, save_.Address());
    debug_.Set<uintptr_t>(0, kVtables[kDebug]);
    save_.Set<uintptr_t>(0, kVtables[kSave]);
    scene_.Set<uintptr_t>(0, kVtables[kScene]);
    scene_.Set<uintptr_t>(144, viewport_.Address());
    viewport_.Set<uintptr_t>(0, kVtables[kViewport]);
    viewport_.Set<uintptr_t>(24, camera_.Address());
    camera_.Set<uintptr_t>(0, kVtables[kCamera]);
    const float position[3] = {1.5f, -2, 3};
    std::memcpy(camera_.bytes.data() + 16, position, sizeof position);
    camera_.Set<float>(72, 0.25f);
    camera_.Set<float>(76, -0.5f);
    // The engine slot is left empty here; tests that need a current engine fill it after Install.
    SetSlot(engine_rva::kGameObjectSlot, game_.Address());
    SetSlot(engine_rva::kSceneSlot, scene_.Address());
  }

  // Makes the finished test's objects unreadable, although their memory is kept.
  ~EngineStateTest() override { g_mapped.clear(); }

  void SetSlot(uint32_t rva, uintptr_t value) { image_.Set<uintptr_t>(rva, value); }
  bool Install() { return InstallEngineStateFrom(host_, catalogue_, FakeRead, reason_); }

  Object image_;
  Object engine_, timer_, input_, lowLevel_, game_, debug_, save_, scene_, viewport_, camera_;
  HostImage host_;
  VtableCatalogue catalogue_;
  std::wstring reason_;
};

TEST_F(EngineStateTest, ReachesEveryObjectThroughTheGlobals) {
  ASSERT_TRUE(Install());
  SetSlot(engine_rva::kEngineSlot, engine_.Address());
  EXPECT_EQ(GetEngine(), engine_.Address());
  EXPECT_EQ(GetLogicTimer(), timer_.Address());
  EXPECT_EQ(GetGameObject(), game_.Address());
  EXPECT_EQ(GetDebugHandler(), debug_.Address());
  EXPECT_EQ(GetSaveHandler(), save_.Address());
  EXPECT_EQ(GetLowLevelInput(), lowLevel_.Address());
  EXPECT_EQ(ReadGameClock(), 12.5);
  EngineTiming timing;
  ASSERT_TRUE(ReadEngineTiming(timing));
  EXPECT_EQ(timing.rate, 60u);
  EXPECT_EQ(timing.passLimit, 4u);
  EXPECT_EQ(timing.limitFps, 1);
  EXPECT_TRUE(timing.variableUpdate);
  CameraPose pose;
  ASSERT_TRUE(ReadCameraPose(pose));
  EXPECT_EQ(pose.x, 1.5f);
  EXPECT_EQ(pose.y, -2.0f);
  EXPECT_EQ(pose.z, 3.0f);
  EXPECT_EQ(pose.angle1, 0.25f);
  EXPECT_EQ(pose.angle2, -0.5f);
}

TEST_F(EngineStateTest, InstallationNeedsTheSlotsInDataAndEveryPrimaryVtable) {
  // The class name is still in the catalogue, but a vtable at a nonzero offset does not count as
  // the primary one.
  catalogue_[kScene].offset = 8;  // only a secondary vtable of the scene
  EXPECT_FALSE(Install());
  EXPECT_EQ(reason_, L"engine classes not found in RTTI (unsupported build)");
  // Restored so that the second refusal can only come from the section size.
  catalogue_[kScene].offset = 0;
  // The section now ends at 0x950000 + 0x1F894 = 0x96F894. A slot that merely begins inside .data
  // is not enough.
  host_.sections[0].size = 0x1F890 + 4;  // the scene slot's 8 bytes end outside .data
  EXPECT_FALSE(Install());
  EXPECT_EQ(reason_, L"engine globals are not in .data (unsupported build)");
}

TEST_F(EngineStateTest, AnEngineIsAcceptedOnlyOnceValidThenTrustedAtItsAddress) {
  ASSERT_TRUE(Install());
  Object other;  // a fresh address, never validated before
  Object otherTimer;
  other.Set<uintptr_t>(72, otherTimer.Address());
  SetSlot(engine_rva::kEngineSlot, other.Address());
  // Each row breaks a single rule: a rate of 0, a rate above 100000, a pass limit of 0 and a flag
  // that is neither 0 nor 1. The field types match the widths in memory, since Set takes its type
  // from them.
  struct {
    uint32_t rate, passLimit;
    uint8_t limitFps;
  } invalid[] = {{0, 4, 0}, {100001, 4, 0}, {60, 0, 0}, {60, 4, 2}};
  for (const auto& values : invalid) {
    otherTimer.Set(40, values.rate);
    otherTimer.Set(56, values.passLimit);
    other.Set(136, values.limitFps);
    EXPECT_EQ(GetEngine(), 0u) << values.rate << " " << values.passLimit << " " << int{values.limitFps};
  }
  otherTimer.Set<uint32_t>(40, 144);
  otherTimer.Set<uint32_t>(56, 8);
  other.Set<uint8_t>(136, 0);
  // The same address was refused four times above and is accepted now, so a refusal is not
  // remembered; only an acceptance is.
  EXPECT_EQ(GetEngine(), other.Address());
  otherTimer.Set<uint32_t>(40, 0);  // no longer checked at this address
  EXPECT_EQ(GetEngine(), other.Address());
}

TEST_F(EngineStateTest, WrongClassesNullPointersAndFaultsGiveNothing) {
  ASSERT_TRUE(Install());
  SetSlot(engine_rva::kEngineSlot, engine_.Address());
  game_.Set<uintptr_t>(224, 0);
  EXPECT_EQ(GetDebugHandler(), 0u);
  // The pointer is readable and leads to a real object, so only the comparison of its vtable can
  // refuse it.
  game_.Set<uintptr_t>(224, save_.Address());  // a save handler where the debug handler belongs
  EXPECT_EQ(GetDebugHandler(), 0u);
  // The last link of the chain from scene to viewport to camera fails, and then the whole pose
  // read has to fail.
  viewport_.Set<uintptr_t>(24, 0xDEAD0000);  // unreadable
  CameraPose pose;
  EXPECT_FALSE(ReadCameraPose(pose));
  game_.Set<uintptr_t>(0, timer_.Address());  // not the current engine
  EXPECT_EQ(GetGameObject(), 0u);

  // Without a current engine the timing and the clock both report -1, which cannot be mistaken for
  // a LimitFPS of 0 or a clock at zero.
  SetSlot(engine_rva::kEngineSlot, 0);
  EngineTiming timing;
  EXPECT_FALSE(ReadEngineTiming(timing));
  EXPECT_EQ(timing.limitFps, -1);
  EXPECT_EQ(ReadGameClock(), -1);
}

}  // namespace
}  // namespace tamrisk
