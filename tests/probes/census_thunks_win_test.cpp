// The census's generated code executed: each thunk kind on the main thread and
// on another, in several phases; the counter cell it bumps, whether it calls
// the call-back and with what, and that the target sees every argument
// register as the caller set it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "probes/census_block_win.h"
#include "tests/host/register_probe_win.h"

namespace tamrisk {
namespace {

// The arguments of the latest call-back, held so that a test can compare them once the thunk has
// returned.
struct Callback {
  std::uint32_t slot;
  std::uint64_t caller;
  std::uint32_t phaseWord;
  std::uint64_t firstArgument;
};

// Globals because the thunks are given a plain function pointer, which can carry no state. They
// have no lock: a call from another thread is joined before the test reads them.
int g_callbacks = 0;
Callback g_last{};

// Records the call, then trashes every volatile register the stub must restore.
void RecordCall(std::uint32_t slot, std::uint64_t caller, std::uint32_t phaseWord, std::uint64_t firstArgument) {
  g_last = Callback{slot, caller, phaseWord, firstArgument};
  // A count rather than a flag, so that a thunk calling back twice for one call fails the
  // comparison with 1.
  ++g_callbacks;
  test_registers::TrashVolatileRegisters();
}

// Slot 0 a vtable slot, slot 1 an import, slot 2 a watched slot; all forward
// to the register capture.
class CensusThunks : public ::testing::Test {
 protected:
  // Runs once for the suite, so the tests share one block and its counters keep growing from test
  // to test. That is why the tests compare differences and not totals.
  static void SetUpTestSuite() {
    std::wstring reason;
    ASSERT_TRUE(CreateCensusBlock(1, 1, 1, RecordCall, block_, reason)) << std::string(reason.begin(), reason.end());
    for (std::uint32_t slot = 0; slot < 3; ++slot)
      SetCensusTarget(block_, slot, reinterpret_cast<std::uint64_t>(&tamrisk_test_capture_registers));
  }
  void SetUp() override {
    // A fatal failure here makes gtest skip the test body, so no test goes on to use a block that
    // could not be created.
    ASSERT_NE(block_.base, nullptr);
    g_callbacks = 0;
    g_last = {};
    *block_.MainThreadWord() = GetCurrentThreadId();
  }

  // Calls the slot's thunk on this thread and checks what the target received.
  static void CallAndCheckRegisters(std::uint32_t slot) {
    test_registers::ExpectCallPassesRegisters(block_.Thunk(slot));
  }

  static CensusBlock block_;
};

CensusBlock CensusThunks::block_;

TEST_F(CensusThunks, CodeIsExecuteReadAndTheRestWritable) {
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(VirtualQuery(reinterpret_cast<void*>(block_.at.code), &info, sizeof(info)), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
  // RegionSize counts whole pages of equal protection from the queried page on, so equality also
  // demands that the code fills its pages and that nothing executable follows it.
  EXPECT_EQ(info.RegionSize, block_.layout.codeSize);
  ASSERT_NE(VirtualQuery(block_.base, &info, sizeof(info)), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
  std::uint64_t callback = 0;
  // The call-back's address is expected at byte 8 of the writable part.
  std::memcpy(&callback, block_.base + 8, 8);
  EXPECT_EQ(callback, reinterpret_cast<std::uint64_t>(&RecordCall));
  const auto* code = reinterpret_cast<const std::uint8_t*>(block_.at.code);
  // From byte 448 (128 + 64 + 256) to the end the code must be 0xCC, the int3 opcode, so execution
  // that strays there traps at once.
  for (std::uint64_t i = 128 + 64 + 2 * 128; i < block_.layout.codeSize; ++i) ASSERT_EQ(code[i], 0xCC) << i;
}

TEST_F(CensusThunks, CountInTheirCellAndCallBackAsTheKindSays) {
  struct Case {
    const char* name;
    std::uint32_t slot;
    bool otherThread;
    std::uint8_t phaseByte;
    bool callback;
    // The phase's low three bits, plus 8 when the call comes from another thread: phase 5 gives 5
    // on the main thread and 13 off it. It stays 0 where no call-back is expected.
    std::uint32_t phaseWord;
  };
  const Case cases[] = {
      {"vcall, main, variable", 0, false, 3, false, 0},
      {"vcall, other, variable", 0, true, 3, false, 0},
      {"vcall, main, high bits ignored", 0, false, 0x0D, false, 0},
      {"import, main, tick", 1, false, 2, true, 2},
      {"import, main, draw", 1, false, 4, true, 4},
      {"import, main, render", 1, false, 5, false, 0},
      {"import, main, callback", 1, false, 6, false, 0},
      {"import, main, present", 1, false, 7, false, 0},
      {"import, other, render", 1, true, 5, true, 13},
      {"import, other, outside", 1, true, 0, true, 8},
      {"watched, main, render", 2, false, 5, true, 5},
      {"watched, main, outside", 2, false, 0, true, 0},
      {"watched, other, engine", 2, true, 1, true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_callbacks = 0;
    g_last = {};
    *block_.PhaseByte() = c.phaseByte;
    // Three slots of eight phases make 24 cells for each kind of thread.
    std::uint32_t mainBefore[24], otherBefore[24];
    std::memcpy(mainBefore, block_.MainCounters(), sizeof mainBefore);
    std::memcpy(otherBefore, block_.OtherCounters(), sizeof otherBefore);

    if (c.otherThread) {
      std::thread other([&c] { CallAndCheckRegisters(c.slot); });
      // The join also orders the other thread's writes before the reads below.
      other.join();
    } else {
      CallAndCheckRegisters(c.slot);
    }

    // Slot 1 in phase 5 lands in cell 13. For the byte 0x0D the mask leaves 5, so slot 0 counts in
    // cell 5.
    const std::uint32_t cell = 8 * c.slot + (c.phaseByte & 7);
    // Looks at both arrays in full, so a bump in a wrong cell or for the wrong kind of thread
    // shows up too.
    for (std::uint32_t i = 0; i < 24; ++i) {
      EXPECT_EQ(block_.MainCounters()[i] - mainBefore[i], !c.otherThread && i == cell ? 1u : 0u) << "main " << i;
      EXPECT_EQ(block_.OtherCounters()[i] - otherBefore[i], c.otherThread && i == cell ? 1u : 0u) << "other " << i;
    }
    ASSERT_EQ(g_callbacks, c.callback ? 1 : 0);
    if (c.callback) {
      EXPECT_EQ(g_last.slot, c.slot);
      // The caller must be the return address of the probe's own call, not an address inside the
      // thunk.
      EXPECT_EQ(g_last.caller, reinterpret_cast<std::uint64_t>(&tamrisk_test_call_return_point));
      EXPECT_EQ(g_last.phaseWord, c.phaseWord);
      // rcx carries the first integer argument in the Windows x64 calling convention.
      EXPECT_EQ(g_last.firstArgument, test_registers::Distinct().rcx);
    }
  }
  *block_.PhaseByte() = 0;
}

// No Windows thread has the ID 0, so with the word at 0 even this thread's call is counted and
// reported as another thread's.
TEST_F(CensusThunks, WithoutAMainThreadEveryCallIsAnotherThreads) {
  *block_.MainThreadWord() = 0;
  *block_.PhaseByte() = 2;
  const std::uint32_t before = block_.OtherCounters()[8 + 2];
  CallAndCheckRegisters(1);
  EXPECT_EQ(block_.OtherCounters()[8 + 2] - before, 1u);
  ASSERT_EQ(g_callbacks, 1);
  // Phase 2 plus 8 for another thread.
  EXPECT_EQ(g_last.phaseWord, 10u);
  *block_.PhaseByte() = 0;
}

TEST_F(CensusThunks, ThunksAreRegisteredWithTheirTargets) {
  for (std::uint32_t slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(GeneratedThunks().FinalTarget(reinterpret_cast<std::uint64_t>(block_.Thunk(slot))),
              reinterpret_cast<std::uint64_t>(&tamrisk_test_capture_registers))
        << slot;
  }
  // An address that is no slot's thunk, here the start of the code, comes back unchanged.
  EXPECT_EQ(GeneratedThunks().FinalTarget(block_.at.code), block_.at.code);
}

// A refusal must give its reason and leave the block without a base, the same null that SetUp
// checks for.
TEST(CensusBlock, RefusesABlockBeyondItsLimit) {
  CensusBlock block;
  std::wstring reason;
  EXPECT_FALSE(CreateCensusBlock(15789697, 0, 0, RecordCall, block, reason));
  EXPECT_EQ(reason, L"thunk block too large");
  EXPECT_EQ(block.base, nullptr);
}

}  // namespace
}  // namespace tamrisk
