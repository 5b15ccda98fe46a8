// Code checks over byte buffers: pattern matching, the chained-hook case, rel32 operands and reason texts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/code_check.h"
#include "host/hook_installer.h"

namespace tamrisk {
namespace {

using Bytes = std::vector<uint8_t>;

// mov [rsp+8], rbx; push rdi; sub rsp, 0x20; mov rax, [rip+disp32]
const Bytes kFunction = {0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0x05, 0x11, 0x22, 0x33, 0x44};
// An entry of -1 matches any byte. The four at offsets 13 to 16 cover the disp32 of the last
// instruction, so the pattern has the same 17 entries as kFunction has bytes. Instructions start
// at offsets 0, 5, 6 and 10.
const CodePattern kPattern = {0x48, 0x89, 0x5C, 0x24, 0x08, 0x57, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x8B, 0x05, -1, -1, -1, -1};

// Works on its own copy, so kFunction stays intact for the other cases. The code must hold at
// least five bytes; everything from offset 5 on is kept.
Bytes WithJumpAtStart(Bytes code, uint8_t first) {
  code[0] = first;
  code[1] = 0x10;
  code[2] = 0x20;
  code[3] = 0x30;
  code[4] = 0x40;
  return code;
}

struct ClassifyCase {
  const char* name;
  Bytes code;
  bool readable;
  // Offset from which the bytes must still match once the start is a jump; 0 rules chaining out.
  size_t resume;
  int expected;
};

TEST(ClassifyCode, Cases) {
  Bytes changed_tail = WithJumpAtStart(kFunction, 0xE9);
  // Offset 7 holds 0x83 in kFunction and is a fixed pattern entry past the jump, so the tail check
  // has to fail.
  changed_tail[7] = 0x81;
  Bytes absolute = kFunction;
  // Six bytes of jump and an eight-byte address make 14. With resume 14 the remaining pattern
  // entries are all wildcards, so the tail cannot cause the mismatch; the kind of jump must.
  const uint8_t far_jump[] = {0xFF, 0x25, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  std::memcpy(absolute.data(), far_jump, sizeof far_jump);
  Bytes other_address = kFunction;
  other_address[13] = 0x99;  // inside the wildcards: still this build
  Bytes other_byte = kFunction;
  other_byte[9] = 0x28;
  const ClassifyCase cases[] = {
      {"exact match", kFunction, true, 5, kCodeOriginal},
      {"exact match with no chaining allowed", kFunction, true, 0, kCodeOriginal},
      {"wildcards accept any address", other_address, true, 5, kCodeOriginal},
      {"unreadable never matches", kFunction, false, 5, kCodeMismatch},
      {"different byte", other_byte, true, 5, kCodeMismatch},
      {"E9 with intact tail", WithJumpAtStart(kFunction, 0xE9), true, 5, kCodeChainable},
      {"E9 with intact tail from resume 6", WithJumpAtStart(kFunction, 0xE9), true, 6, kCodeChainable},
      {"E9 with changed tail", changed_tail, true, 5, kCodeMismatch},
      {"absolute FF 25 jump", absolute, true, 14, kCodeMismatch},
      {"E8 is not a hook jump", WithJumpAtStart(kFunction, 0xE8), true, 5, kCodeMismatch},
      {"resume offset 4", WithJumpAtStart(kFunction, 0xE9), true, 4, kCodeMismatch},
      {"resume offset at the length", WithJumpAtStart(kFunction, 0xE9), true, kPattern.size(), kCodeMismatch},
      {"resume offset past the length", WithJumpAtStart(kFunction, 0xE9), true, kPattern.size() + 3, kCodeMismatch},
      {"E9 but unreadable", WithJumpAtStart(kFunction, 0xE9), false, 5, kCodeMismatch},
  };
  // The call passes no buffer length, so each case needs at least as many bytes as the pattern has
  // entries.
  for (const ClassifyCase& c : cases)
    EXPECT_EQ(ClassifyCode(c.code.data(), c.readable, kPattern, c.resume), c.expected) << c.name;
}

// The jump leaves 0x40 at offset 4 where the pattern wants 0x08, so offset 5 is the first that
// matches.
TEST(MatchPatternFrom, ComparesOnlyFromTheOffset) {
  const Bytes jumped = WithJumpAtStart(kFunction, 0xE9);
  EXPECT_FALSE(MatchPatternFrom(jumped.data(), kPattern, 0));
  EXPECT_FALSE(MatchPatternFrom(jumped.data(), kPattern, 4));
  EXPECT_TRUE(MatchPatternFrom(jumped.data(), kPattern, 5));
}

TEST(PatternOf, ReadsBytesAndWildcardsAsWrittenDown) {
  EXPECT_EQ(PatternOf("48 8B 0D ?? ?? ?? ?? E9 ff 0a"), (CodePattern{0x48, 0x8B, 0x0D, -1, -1, -1, -1, 0xE9, 0xFF, 0x0A}));
  EXPECT_TRUE(PatternOf("").empty());
}

// The displacement is read at code + 1 and added to the address code + 5, as in a five-byte call
// or jump. The backward target lies before the array, which is fine because it is compared as a
// number and not read.
TEST(Rel32Target, AddsSignedDisplacementToNextInstruction) {
  uint8_t code[16] = {};
  const int32_t forward = 0x1234, backward = -0x40;
  std::memcpy(code + 1, &forward, 4);
  EXPECT_EQ(Rel32Target(code + 1, code + 5), reinterpret_cast<uintptr_t>(code + 5) + 0x1234);
  std::memcpy(code + 1, &backward, 4);
  EXPECT_EQ(Rel32Target(code + 1, code + 5), reinterpret_cast<uintptr_t>(code + 5) - 0x40);
}

TEST(ReasonTexts, OriginNamesAndStatusNames) {
  EXPECT_EQ(HookOriginName(1), L"already hooked by another mod (chained)");
  EXPECT_EQ(HookOriginName(0), L"original");
  EXPECT_EQ(HookOriginName(2), L"original");
  EXPECT_EQ(HookStatusName(0), L"MH_OK");
  EXPECT_EQ(HookStatusName(-1), L"MH_UNKNOWN");
  EXPECT_EQ(HookStatusName(10), L"MH_ERROR_MEMORY_PROTECT");
  EXPECT_EQ(HookStatusName(99), L"(unknown)");
  EXPECT_EQ(HookFailure(L"MH_EnableHook(all)", 7), L"MH_EnableHook(all) failed: MH_ERROR_NOT_EXECUTABLE");
}

}  // namespace
}  // namespace tamrisk
