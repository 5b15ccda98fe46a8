// Lag mode on fixture memory: fields written back for rendering and restored
// after it, kept when the renderer changed them, moved and replaced
// sub-objects, pointer-like fields, the camera, particle emitters, faults and
// the need for a session tick.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "probes/field_watch_state.h"
#include "tests/probes/field_memory_fixture.h"

namespace tamrisk {
namespace {

using testing::FixtureMemory;

TEST(LagPointerRule, EightByteValuesThatMayBePointers) {
  const std::pair<uint64_t, bool> cases[] = {
      {0, false},         {8, false},          {0xFFF8, false},           {0x10000, true},
      {0x10004, false},   {0x7FF612340010, true}, {0x7FFFFFFFFFF8, true}, {0x7FFFFFFFFFFE, false},
      {0x800000000000, false}, {0x3F800000, true},  // a float 1.0 in the low half looks like one too
      {UINT64_MAX - 7, false}};
  for (auto [value, pointer] : cases) EXPECT_EQ(LooksLikePointer(value), pointer) << std::hex << value;
}

class LagFrames : public ::testing::Test {
 protected:
  static constexpr uint64_t kVtable = 0x140A00000, kEmitterVtable = 0x140A00100;
  static constexpr uint64_t kObject = 0x100000, kChild = 0x110000, kOtherChild = 0x120000;
  static constexpr uint64_t kSceneSlot = 0x200000, kScene = 0x210000, kViewport = 0x220000, kCamera = 0x230000,
                            kCameraExtra = 0x240000;
  static constexpr uint64_t kEmitter = 0x300000, kArray = 0x310000, kParticles = 0x320000;
  // The paths of "A": a plain field, one behind a hop, an 8-byte field, one the renderer writes.
  enum Path { kPlain, kBehindHop, kEightBytes, kRendererWrites };

  void SetUp() override {
    for (uint64_t block : {kObject, kChild, kOtherChild}) memory.Map(block, 0x100);
    memory.Put<uint64_t>(kObject, kVtable);
    memory.Put<uint64_t>(kObject + 0x20, kChild);
    memory.Map(kSceneSlot, 8);
    memory.Map(kScene, 0x100);
    memory.Map(kViewport, 0x100);
    memory.Map(kCamera, 1782);
    memory.Map(kCameraExtra, 776);
    memory.Put<uint64_t>(kSceneSlot, kScene);
    memory.Put<uint64_t>(kScene + 144, kViewport);
    memory.Put<uint64_t>(kViewport + 24, kCamera);
    memory.Put<uint8_t>(kViewport + 41, 1);
    memory.Put<uint64_t>(kCamera + 1768, kCameraExtra);
    memory.Map(kEmitter, 0x210);
    memory.Map(kArray, 8 * 8);
    memory.Map(kParticles, 8 * 248);
    memory.Put<uint64_t>(kEmitter, kEmitterVtable);
    memory.Put<uint64_t>(kEmitter + 488, kArray);
  }

  void Install(bool restoreAtSetup = false) {
    const std::string paths =
        "A\t+0x10\t4\nA\t+0x20>+0x8\t4\nA\t+0x30\t8\nA\t+0x40\t2\n"
        "hpl::cParticleEmitter_UserData\t+0x8\t4\n";
    FieldWatchSetup setup;
    setup.classes = {"A", "hpl::cParticleEmitter_UserData"};
    setup.lag = true;
    setup.lagStageSetup = restoreAtSetup;
    setup.sceneSlot = kSceneSlot;
    const VtableCatalogue catalogue = {{kVtable, 4, 0, "A", {}},
                                       {kEmitterVtable, 4, 0, "hpl::cParticleEmitter_UserData", {}}};
    std::wstring reason;
    watch = std::make_unique<FieldWatchState>();
    ASSERT_TRUE(watch->Install(setup, catalogue, &paths, L"p", HeapTableAllocator(), reason));
  }

  // One frame: the tick's changes, then RenderAll with the virtual calls that
  // register the objects and what the renderer does.
  void Frame(const std::function<void()>& tick, const std::function<void()>& render = [] {},
             int32_t sessionTick = 100) {
    tick();
    watch->TickEnd(memory);
    watch->RenderBegin(sessionTick, memory);
    watch->OnWatchedCall(0, kObject, 5);
    if (callEmitter) watch->OnWatchedCall(1, kEmitter, 13);
    render();
    watch->RenderEnd(memory);
  }

  void SetPlain(uint32_t value) { memory.Put<uint32_t>(kObject + 0x10, value); }
  uint32_t Plain() const { return memory.Get<uint32_t>(kObject + 0x10); }
  FieldPathTotals Row(int path) const { return watch->Totals().classes[0].paths[path]; }

  FixtureMemory memory;
  std::unique_ptr<FieldWatchState> watch;
  bool callEmitter = false;
};

TEST_F(LagFrames, TheOlderValueIsInPlaceWhileRenderingAndTheNewerAfter) {
  Install();
  Frame([] {});  // registers the object
  Frame([&] { SetPlain(1); });  // first snapshot
  uint32_t seen = 0;
  Frame([&] { SetPlain(2); }, [&] { seen = Plain(); });
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(Plain(), 2u);
  Frame([] {}, [&] { seen = Plain(); });  // unchanged since: nothing to write
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(Row(kPlain).lagApplied, 1u);
  const LagTotals lag = watch->Totals().lag;
  EXPECT_EQ(lag.frames, 3u);   // frame 2 had no older objects, but the camera
  EXPECT_EQ(lag.objects, 2u);  // frames 3 and 4
  EXPECT_EQ(lag.writtenBack, 1u);
}

TEST_F(LagFrames, AFieldTheRendererChangedKeepsItsValueFromThenOn) {
  Install();
  const auto set = [&](uint16_t v) { memory.Put<uint16_t>(kObject + 0x40, v); };
  Frame([] {});
  Frame([&] { set(1); });
  uint16_t seen = 0;
  Frame([&] { set(2); }, [&] {
    seen = memory.Get<uint16_t>(kObject + 0x40);
    set(99);
  });
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(memory.Get<uint16_t>(kObject + 0x40), 99u);
  Frame([&] { set(3); }, [&] { seen = memory.Get<uint16_t>(kObject + 0x40); });
  EXPECT_EQ(seen, 3u);  // no longer written back
  EXPECT_EQ(Row(kRendererWrites).lagApplied, 1u);
  EXPECT_EQ(Row(kRendererWrites).lagKept, 1u);
  EXPECT_EQ(watch->Totals().lag.kept, 1u);
}

TEST_F(LagFrames, PointerLikeEightByteFieldsAreNeverWritten) {
  struct Case {
    uint64_t older, newer;
    bool written;
  };
  const Case cases[] = {{5, 6, true}, {0x10000, 0x10008, false}, {5, 0x7FF612340010, false},
                        {0x7FF612340010, 5, false}, {0x10001, 0x10003, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.older);
    Install();
    Frame([] {});
    Frame([&] { memory.Put<uint64_t>(kObject + 0x30, c.older); });
    uint64_t seen = 0;
    Frame([&] { memory.Put<uint64_t>(kObject + 0x30, c.newer); },
          [&] { seen = memory.Get<uint64_t>(kObject + 0x30); });
    EXPECT_EQ(seen, c.written ? c.older : c.newer);
    EXPECT_EQ(memory.Get<uint64_t>(kObject + 0x30), c.newer);
    EXPECT_EQ(Row(kEightBytes).lagApplied, c.written ? 1u : 0u);
  }
}

TEST_F(LagFrames, ASubObjectReplacedSkipsTheObjectAndOneGoneCountsAsMoved) {
  Install();
  memory.Put<uint32_t>(kChild + 0x8, 7);
  memory.Put<uint32_t>(kOtherChild + 0x8, 8);
  Frame([] {});
  Frame([&] { SetPlain(1); });
  uint32_t seen = 0;
  // Replaced: the hop now leads elsewhere; the plain field is not written back either.
  Frame([&] {
    SetPlain(2);
    memory.Put<uint64_t>(kObject + 0x20, kOtherChild);
  }, [&] { seen = Plain(); });
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(watch->Totals().classes[0].replaced, 1u);
  EXPECT_EQ(watch->Totals().lag.replaced, 1u);
  // Moved: the hop's pointer is gone (null), so the field's address is.
  Frame([&] { memory.Put<uint64_t>(kObject + 0x20, 0); });
  EXPECT_EQ(watch->Totals().lag.moved, 1u);
  // Unreadable in both stages: equal, nothing counted.
  Frame([] {});
  EXPECT_EQ(watch->Totals().lag.moved, 1u);
  EXPECT_EQ(Row(kBehindHop).lagApplied, 0u);
}

TEST_F(LagFrames, NothingWithoutASessionTickAndAFreshStartAfterIt) {
  Install();
  Frame([] {}, [] {}, -1);
  Frame([&] { SetPlain(1); }, [] {}, -1);
  uint32_t seen = 0;
  Frame([&] { SetPlain(2); }, [&] { seen = Plain(); }, -1);
  EXPECT_EQ(seen, 2u);
  Frame([&] { SetPlain(3); }, [&] { seen = Plain(); });  // the first snapshot: only armed
  EXPECT_EQ(seen, 3u);
  Frame([&] { SetPlain(4); }, [&] { seen = Plain(); });
  EXPECT_EQ(seen, 3u);
  Frame([&] { SetPlain(5); }, [] {}, -1);  // disarmed again
  Frame([&] { SetPlain(6); }, [&] { seen = Plain(); });
  EXPECT_EQ(seen, 6u);
  EXPECT_EQ(watch->Totals().lag.frames, 1u);
}

TEST_F(LagFrames, AnObjectThatFaultsDoesNotTakePart) {
  Install();
  Frame([] {});
  Frame([&] { SetPlain(1); });
  memory.SetWritable(kObject, false);  // a write that faults is lost, nothing else
  Frame([&] { SetPlain(2); });
  EXPECT_EQ(Row(kPlain).lagApplied, 0u);
  memory.SetWritable(kObject, true);
  memory.Unmap(kObject);  // freed: its vtable read faults
  Frame([] {});
  Frame([] {});
  EXPECT_EQ(watch->Totals().classes[0].live, 0u);
  EXPECT_EQ(watch->Totals().lag.objects, 1u);
}

TEST_F(LagFrames, ARenderAllWithoutItsEndIsClosedByTheNextBegin) {
  Install();
  Frame([] {});
  Frame([&] { SetPlain(1); });
  SetPlain(2);
  watch->RenderBegin(100, memory);
  EXPECT_EQ(Plain(), 1u);
  watch->RenderBegin(100, memory);  // the newer value back first, then taken as both stages
  EXPECT_EQ(Plain(), 2u);
  watch->RenderEnd(memory);
  EXPECT_EQ(Plain(), 2u);
}

TEST_F(LagFrames, TheSetupRestoreComesEarlyOnTheMainThreadOnly) {
  Install(true);
  Frame([] {});
  Frame([&] { SetPlain(1); });
  uint32_t atSetupOther = 0, afterSetup = 0;
  Frame([&] { SetPlain(2); }, [&] {
    watch->SetupEnd(false, memory);
    atSetupOther = Plain();
    watch->SetupEnd(true, memory);
    afterSetup = Plain();
    SetPlain(40);  // the rest of RenderAll: the field is the game's again
    watch->SetupEnd(true, memory);  // a second restore finds nothing to do
  });
  EXPECT_EQ(atSetupOther, 1u);
  EXPECT_EQ(afterSetup, 2u);
  EXPECT_EQ(Plain(), 40u);
  EXPECT_EQ(Row(kPlain).lagKept, 0u);
}

TEST_F(LagFrames, TheCameraRendersFromTheOlderState) {
  Install();
  const auto setCamera = [&](float x, uint8_t extra, uint8_t last) {
    memory.Put<float>(kCamera + 16, x);
    memory.Put<uint8_t>(kCameraExtra + 775, extra);
    memory.Put<uint8_t>(kCamera + 1781, last);
  };
  Frame([] {});
  Frame([&] { setCamera(1, 1, 1); });
  float x = 0;
  uint8_t extra = 0, last = 0;
  Frame([&] { setCamera(2, 2, 2); }, [&] {
    x = memory.Get<float>(kCamera + 16);
    extra = memory.Get<uint8_t>(kCameraExtra + 775);
    last = memory.Get<uint8_t>(kCamera + 1781);
  });
  EXPECT_EQ(x, 1);
  EXPECT_EQ(extra, 1);
  EXPECT_EQ(last, 1);
  EXPECT_EQ(memory.Get<float>(kCamera + 16), 2);
  EXPECT_EQ(memory.Get<uint8_t>(kCameraExtra + 775), 2);
  // An inactive viewport, then a camera object changed: skipped both times.
  memory.Put<uint8_t>(kViewport + 41, 0);
  Frame([&] { setCamera(3, 3, 3); }, [&] { x = memory.Get<float>(kCamera + 16); });
  EXPECT_EQ(x, 3);
  memory.Put<uint8_t>(kViewport + 41, 1);
  Frame([] {});
  memory.Put<uint64_t>(kCamera + 1768, 0);
  Frame([&] { setCamera(4, 4, 4); }, [&] { x = memory.Get<float>(kCamera + 16); });
  EXPECT_EQ(x, 4);
  const LagTotals lag = watch->Totals().lag;
  EXPECT_EQ(lag.cameraSwapped, 2u);  // frames 2 and 3
  EXPECT_EQ(lag.cameraSkipped, 3u);  // inactive, the frame after it (one state missing), another extra object
}

TEST_F(LagFrames, ParticleEmittersRenderTheOlderParticles) {
  Install();
  callEmitter = true;
  const auto setParticles = [&](uint32_t count, uint8_t fill) {
    for (uint32_t i = 0; i < count; ++i) {
      memory.Put<uint64_t>(kArray + 8 * i, kParticles + 248 * (count - 1 - i));  // reordered every time
      memory.Put<uint8_t>(kParticles + 248 * (count - 1 - i) + 247, static_cast<uint8_t>(fill + i));
    }
    memory.Put<uint32_t>(kEmitter + 512, count);
  };
  Frame([] {});
  Frame([&] { setParticles(2, 10); });
  uint32_t count = 0;
  uint64_t first = 0;
  uint8_t firstByte = 0;
  Frame([&] { setParticles(3, 20); }, [&] {
    count = memory.Get<uint32_t>(kEmitter + 512);
    first = memory.Get<uint64_t>(kArray);
    firstByte = memory.Get<uint8_t>(first + 247);
  });
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(first, kParticles + 248);
  EXPECT_EQ(firstByte, 10);
  EXPECT_EQ(memory.Get<uint32_t>(kEmitter + 512), 3u);
  EXPECT_EQ(memory.Get<uint64_t>(kArray), kParticles + 2 * 248);
  EXPECT_EQ(memory.Get<uint8_t>(kParticles + 248 + 247), 21);
  EXPECT_EQ(memory.Get<uint8_t>(kParticles + 247), 22);
  // Particles that cannot be written: the array written so far is put back at once.
  memory.SetWritable(kParticles, false);
  uint64_t second = 0;
  Frame([&] { setParticles(4, 30); }, [&] {
    count = memory.Get<uint32_t>(kEmitter + 512);
    second = memory.Get<uint64_t>(kArray + 8);
  });
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(second, kParticles + 2 * 248);
  memory.SetWritable(kParticles, true);
  // A particle pointer below 0x10000 leaves the emitter alone.
  Frame([&] { memory.Put<uint64_t>(kArray + 8, 0x8000); }, [&] { count = memory.Get<uint32_t>(kEmitter + 512); });
  EXPECT_EQ(count, 4u);
  const LagTotals lag = watch->Totals().lag;
  EXPECT_EQ(lag.emitters, 1u);
  EXPECT_EQ(lag.particles, 2u);
}

}  // namespace
}  // namespace tamrisk
