// Hook bookkeeping: the patch bytes and where stopped threads are moved.
#include <gtest/gtest.h>

#include <cstring>

#include "hookengine/MinHook.h"
#include "hookengine/hook_table.h"

namespace tamrisk::hookengine {
namespace {

constexpr uint64_t kTarget = 0x140001000;
constexpr uint64_t kRelay = 0x140300000;
constexpr uint64_t kTrampoline = kRelay + 16;

// Takes at most 32 bytes of code. The rest is filled with 0xCC, so decoding past the given
// instructions meets padding and not random stack contents.
HookEntry EntryFor(std::initializer_list<uint8_t> code) {
  uint8_t bytes[32];
  std::memset(bytes, 0xCC, sizeof bytes);
  std::copy(code.begin(), code.end(), bytes);
  const Trampoline trampoline = BuildTrampoline(bytes, sizeof bytes, kTarget, kTrampoline);
  // A fatal assertion cannot be used in a function that returns a value, so a failed build is only
  // recorded here.
  EXPECT_TRUE(trampoline.ok()) << TrampolineErrorName(trampoline.error);
  return MakeHookEntry(kTarget, bytes, 0x7FF000000000, kRelay, kTrampoline, trampoline);
}

TEST(HookEntry, PatchIsRelativeJumpToRelay) {
  const HookEntry entry = EntryFor({0x53, 0x48, 0x83, 0xEC, 0x20});
  EXPECT_EQ(entry.patch[0], 0xE9);
  int32_t rel;
  // The displacement starts at an odd offset inside the patch, so it is copied out. Here it is
  // 0x140300000 - 0x140001005 = 0x2FEFFB.
  std::memcpy(&rel, entry.patch + 1, 4);
  EXPECT_EQ(kTarget + 5 + rel, kRelay);
  EXPECT_EQ(entry.replaced_length, 5u);
  EXPECT_EQ(entry.original[0], 0x53);
}

// A stopped thread may move only if it stands at the start of a copied instruction. The call grows
// from 5 to 16 bytes but still begins at offset 1 in both places, so its start maps directly.
TEST(HookEntry, InstructionPointersMoveToMatchingTrampolineInstruction) {
  // push rbx (0); call rel32 (1, rewritten to 16 bytes); nop (6) — copied 6 bytes.
  const HookEntry entry = EntryFor({0x53, 0xE8, 0x00, 0x01, 0x00, 0x00, 0x90});
  ASSERT_EQ(entry.copied_length, 6u);
  struct Case {
    uint64_t ip, expected;
  } cases[] = {
      {kTarget, kTrampoline},            // at the start
      {kTarget + 1, kTrampoline + 1},    // at the call
      {kTarget + 3, kTarget + 3},        // not an instruction boundary: left alone
      {kTarget + 6, kTarget + 6},        // first byte not replaced
      {kTarget - 1, kTarget - 1},        // before the function
  };
  for (const Case& c : cases) EXPECT_EQ(RelocateInstructionPointer(entry, c.ip), c.expected) << c.ip - kTarget;
}

TEST(HookTable, FindsByTarget) {
  HookTable table;
  table.Add(EntryFor({0x53, 0x48, 0x83, 0xEC, 0x20}));
  ASSERT_NE(table.Find(kTarget), nullptr);
  EXPECT_EQ(table.Find(kTarget)->trampoline, kTrampoline);
  // The lookup wants the exact start address; an address inside the hooked function finds nothing.
  EXPECT_EQ(table.Find(kTarget + 1), nullptr);
}

TEST(StatusNames, NamesEveryStatusAndMarksOthersUnknown) {
  // Plain numbers instead of enumerators, so a renumbered status fails the test. The last two lie
  // just outside the range -1 to 12 and check the fallback.
  const struct {
    int status;
    const char* name;
  } cases[] = {
      {-1, "MH_UNKNOWN"}, {0, "MH_OK"}, {1, "MH_ERROR_ALREADY_INITIALIZED"}, {2, "MH_ERROR_NOT_INITIALIZED"},
      {3, "MH_ERROR_ALREADY_CREATED"}, {4, "MH_ERROR_NOT_CREATED"}, {5, "MH_ERROR_ENABLED"}, {6, "MH_ERROR_DISABLED"},
      {7, "MH_ERROR_NOT_EXECUTABLE"}, {8, "MH_ERROR_UNSUPPORTED_FUNCTION"}, {9, "MH_ERROR_MEMORY_ALLOC"},
      {10, "MH_ERROR_MEMORY_PROTECT"}, {11, "MH_ERROR_MODULE_NOT_FOUND"}, {12, "MH_ERROR_FUNCTION_NOT_FOUND"},
      {13, "(unknown)"}, {-2, "(unknown)"},
  };
  for (const auto& c : cases) EXPECT_STREQ(MH_StatusToString(static_cast<MH_STATUS>(c.status)), c.name) << c.status;
}

}  // namespace
}  // namespace tamrisk::hookengine
