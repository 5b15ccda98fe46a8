/*
 * Runs real guard thunks and checks what the observer, the target and the caller each see. One
 * block of three thunks serves the whole suite; SetUp returns it to disabled with owner 0 and
 * clears the recorded data, so each test enables what it needs. A call enters a thunk, which goes
 * straight to its target or first through the stub to Observer. Observer stores its arguments in
 * g_last and counts in g_observed. The register probe stands in as target to show that arguments
 * arrive intact.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "host/guard_code.h"
#include "host/guard_thunks.h"
#include "host/patch_slot.h"
#include "tests/host/register_probe_win.h"

namespace tamrisk {
// Externally visible, so the compiler cannot devirtualise calls through it.
struct Widget {
  virtual ~Widget() = default;
  virtual int Value() const;
};
int Widget::Value() const { return 7; }
// noipa keeps the compiler from using what it knows about the body or the caller, so the call
// really goes through the vtable.
__attribute__((noipa)) int ReadValue(const Widget& widget) { return widget.Value(); }

namespace {

struct Observation {
  std::uint32_t index;
  void* returnAddress;
  void* firstArgument;
  DWORD thread;
};

// Atomic because a thunk may be called from another thread, as one test does.
std::atomic<int> g_observed{0};
Observation g_last{};

// Records the call, then trashes every volatile register the stub must restore.
void Observer(std::uint32_t index, void* returnAddress, void* firstArgument) {
  g_last = Observation{index, returnAddress, firstArgument, GetCurrentThreadId()};
  g_observed.fetch_add(1);
  // Comes last, so the stub gets control back with the trashed values still in the registers.
  test_registers::TrashVolatileRegisters();
}

class GuardThunks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::wstring reason;
    // The block keeps the address of Observer, so this one function serves all tests.
    ASSERT_TRUE(CreateGuardThunks(block_, 3, &Observer, reason)) << WideToNarrow(reason);
  }
  void SetUp() override {
    g_observed = 0;
    g_last = {};
    std::memset(&tamrisk_test_captured, 0, sizeof(tamrisk_test_captured));
    SetGuardEnabled(block_, false);
    SetGuardOwner(block_, 0);
  }
  // Cuts each wide character to one byte, which is enough for ASCII text in a failure message.
  static std::string WideToNarrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

  // Calls thunk 1 (targeting the capture probe) with distinct registers and
  // checks what reached the target and what came back.
  void CallAndCheckRegisters() {
    // Index 1 is neither the first nor the last thunk, and the observing test expects exactly this
    // index.
    void* thunk = SetGuardTarget(block_, 1, reinterpret_cast<const void*>(&tamrisk_test_capture_registers));
    ASSERT_NE(thunk, nullptr);
    test_registers::ExpectCallPassesRegisters(thunk);
  }

  static GuardThunkBlock block_;
};

GuardThunkBlock GuardThunks::block_;

TEST_F(GuardThunks, LayOutHeaderTableAndExecuteOnlyCode) {
  EXPECT_EQ(block_.count, 3u);
  // The header, the table and the code each start on their own page, so the code can be executable
  // while the table stays writable.
  EXPECT_EQ(reinterpret_cast<std::uint8_t*>(block_.table), block_.base + 4096);
  EXPECT_EQ(block_.code, block_.base + 8192);
  EXPECT_EQ(block_.codeSize, 4096u);
  // The stub calls the observer through this pointer at header + 8.
  std::uint64_t observer;
  std::memcpy(&observer, block_.base + 8, 8);
  EXPECT_EQ(observer, reinterpret_cast<std::uint64_t>(&Observer));

  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(VirtualQuery(block_.code, &info, sizeof(info)), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_EXECUTE_READ));
  ASSERT_NE(VirtualQuery(block_.table, &info, sizeof(info)), 0u);
  EXPECT_EQ(info.Protect, static_cast<DWORD>(PAGE_READWRITE));
  // Stub cell, three thunk cells, then filler to the end of the area.
  EXPECT_EQ(block_.code[kGuardStubLength], 0xCC);
  // The first byte after the third thunk's code, still inside its cell.
  EXPECT_EQ(block_.code[kGuardStubCell + 2 * kGuardThunkCell + kGuardThunkLength], 0xCC);
  for (std::uint64_t i = kGuardStubCell + 3 * kGuardThunkCell; i < block_.codeSize; ++i) {
    ASSERT_EQ(block_.code[i], 0xCC) << i;
  }
}

TEST_F(GuardThunks, ReturnThunkAddressesAndRefuseIndicesOutOfRange) {
  EXPECT_EQ(SetGuardTarget(block_, 0, nullptr), block_.code + 128);
  // Thunk i starts at 128 + 64 * i, so index 2 is at 256. A null target still gives the thunk's
  // address.
  EXPECT_EQ(SetGuardTarget(block_, 2, nullptr), block_.code + 128 + 128);
  EXPECT_EQ(SetGuardTarget(block_, 3, nullptr), nullptr);
  GuardThunkBlock empty;
  EXPECT_EQ(SetGuardTarget(empty, 0, nullptr), nullptr);
}

TEST_F(GuardThunks, RegisterTheirCellsAsGeneratedThunks) {
  const void* thunk = SetGuardTarget(block_, 2, reinterpret_cast<const void*>(&Observer));
  EXPECT_EQ(GeneratedThunks().FinalTarget(reinterpret_cast<std::uint64_t>(thunk)),
            reinterpret_cast<std::uint64_t>(&Observer));
  SetGuardTarget(block_, 2, nullptr);
  // The registry reads the live table, so clearing the target shows at once as 0.
  EXPECT_EQ(GeneratedThunks().FinalTarget(reinterpret_cast<std::uint64_t>(thunk)), 0u);
  const auto stub = reinterpret_cast<std::uint64_t>(block_.code);
  // The stub lies before the first thunk and is not registered as one, so it resolves to itself.
  EXPECT_EQ(GeneratedThunks().FinalTarget(stub), stub);
}

TEST_F(GuardThunks, ForwardWithoutObservingWhileDisabled) {
  // The owner matches here, so only the cleared enabled flag can hold the observer back.
  SetGuardOwner(block_, GetCurrentThreadId());
  CallAndCheckRegisters();
  EXPECT_EQ(g_observed.load(), 0);
}

TEST_F(GuardThunks, ObserveOnTheOwnerThreadAndPreserveArguments) {
  SetGuardOwner(block_, GetCurrentThreadId());
  SetGuardEnabled(block_, true);
  CallAndCheckRegisters();
  ASSERT_EQ(g_observed.load(), 1);
  EXPECT_EQ(g_last.index, 1u);
  // The thunk and the stub are reached by jumps, so the return address on the stack is still the
  // original caller's.
  EXPECT_EQ(g_last.returnAddress, reinterpret_cast<void*>(&tamrisk_test_call_return_point));
  EXPECT_EQ(g_last.firstArgument, reinterpret_cast<void*>(test_registers::Distinct().rcx));
  EXPECT_EQ(g_last.thread, GetCurrentThreadId());
}

TEST_F(GuardThunks, IgnoreCallsFromOtherThreads) {
  SetGuardOwner(block_, GetCurrentThreadId());
  SetGuardEnabled(block_, true);
  std::thread other([this] { CallAndCheckRegisters(); });
  // Joining first makes sure the call is over before the count is read.
  other.join();
  EXPECT_EQ(g_observed.load(), 0);
}

TEST_F(GuardThunks, MatchNoThreadWithOwnerZero) {
  // SetUp left the owner at 0, which is no calling thread's id, so enabling alone observes
  // nothing.
  SetGuardEnabled(block_, true);
  CallAndCheckRegisters();
  EXPECT_EQ(g_observed.load(), 0);
}

__attribute__((noinline)) std::uint64_t AddOne(std::uint64_t value) { return value + 1; }
__attribute__((noinline)) std::uint64_t Double(std::uint64_t value) { return value * 2; }

TEST_F(GuardThunks, RouteEachIndexToItsOwnTarget) {
  using Unary = std::uint64_t (*)(std::uint64_t);
  auto first = reinterpret_cast<Unary>(SetGuardTarget(block_, 0, reinterpret_cast<const void*>(&AddOne)));
  auto third = reinterpret_cast<Unary>(SetGuardTarget(block_, 2, reinterpret_cast<const void*>(&Double)));
  SetGuardOwner(block_, GetCurrentThreadId());
  SetGuardEnabled(block_, true);
  EXPECT_EQ(first(41), 42u);
  EXPECT_EQ(g_last.index, 0u);
  EXPECT_EQ(third(21), 42u);
  // The middle thunk is skipped, so a wrong stride or a fixed index would show up here.
  EXPECT_EQ(g_last.index, 2u);
  EXPECT_EQ(g_last.firstArgument, reinterpret_cast<void*>(21));
  EXPECT_EQ(g_observed.load(), 2);
}

TEST_F(GuardThunks, ObserveVirtualCallsThroughAPatchedSlot) {
  Widget widget;
  // The first word of the object points to the vtable, which all Widget objects share.
  void** vtable = *reinterpret_cast<void***>(&widget);
  // Itanium layout: the complete-object destructor pair comes first, then Value.
  void** slot = &vtable[2];
  void* original = *slot;
  void* thunk = SetGuardTarget(block_, 0, original);
  ASSERT_TRUE(WriteSlot(slot, thunk));
  SetGuardOwner(block_, GetCurrentThreadId());
  SetGuardEnabled(block_, true);
  EXPECT_EQ(ReadValue(widget), 7);
  EXPECT_EQ(g_observed.load(), 1);
  EXPECT_EQ(g_last.firstArgument, &widget);
  // Restored because the patch would otherwise affect every later virtual call on a Widget.
  ASSERT_TRUE(WriteSlot(slot, original));
}

}  // namespace
}  // namespace tamrisk
