// Trampoline construction on byte buffers: what gets copied, rewritten or refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hookengine/trampoline_builder.h"

namespace tamrisk::hookengine {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kSource = 0x140001000;
constexpr uint64_t kNear = 0x140200000;       // within 2 GB of the source
constexpr uint64_t kFar = 0x7FF600000000;     // far out of reach of the source

Trampoline Build(Bytes code, uint64_t at = kNear) {
  code.resize(32, 0xCC);
  return BuildTrampoline(code.data(), code.size(), kSource, at);
}

int32_t I32At(const Trampoline& t, size_t offset) {
  int32_t value;
  std::memcpy(&value, t.code + offset, 4);
  return value;
}

uint64_t U64At(const Trampoline& t, size_t offset) {
  uint64_t value;
  std::memcpy(&value, t.code + offset, 8);
  return value;
}

// FF 25 00000000 <destination> at `offset`.
void ExpectAbsoluteJump(const Trampoline& t, size_t offset, uint64_t destination) {
  ASSERT_LE(offset + kAbsoluteJumpSize, t.size);
  EXPECT_EQ(t.code[offset], 0xFF);
  EXPECT_EQ(t.code[offset + 1], 0x25);
  EXPECT_EQ(I32At(t, offset + 2), 0);
  EXPECT_EQ(U64At(t, offset + 6), destination);
}

TEST(Trampoline, CopiesWholeInstructionsAndJumpsBack) {
  // push rbx; sub rsp, 0x20; mov rbx, rcx — the patch ends inside "sub", so both are copied.
  const Trampoline t = Build({0x53, 0x48, 0x83, 0xEC, 0x20, 0x48, 0x89, 0xCB});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_EQ(t.copied_length, 5u);
  EXPECT_EQ(Bytes(t.code, t.code + 5), (Bytes{0x53, 0x48, 0x83, 0xEC, 0x20}));
  ExpectAbsoluteJump(t, 5, kSource + 5);
  EXPECT_EQ(t.size, 5 + kAbsoluteJumpSize);
  ASSERT_EQ(t.instruction_count, 2u);
  EXPECT_EQ(t.source_offsets[1], 1);
  EXPECT_EQ(t.trampoline_offsets[1], 1);
}

TEST(Trampoline, RetargetsRipRelativeOperands) {
  // mov rax, [rip+0x100]; the data stays where it was.
  const Trampoline t = Build({0x48, 0x8B, 0x05, 0x00, 0x01, 0x00, 0x00});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  const uint64_t data = kSource + 7 + 0x100;
  EXPECT_EQ(kNear + 7 + I32At(t, 3), data);
  EXPECT_EQ(t.code[2], 0x05);
  ExpectAbsoluteJump(t, 7, kSource + 7);
}

TEST(Trampoline, RetargetsRipRelativeOperandFollowedByImmediate) {
  // cmp byte [rip-0x20], 0: the displacement is measured from the end, after the immediate.
  const Trampoline t = Build({0x80, 0x3D, 0xE0, 0xFF, 0xFF, 0xFF, 0x00});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_EQ(kNear + 7 + I32At(t, 2), kSource + 7 - 0x20);
  EXPECT_EQ(t.code[6], 0x00);
}

TEST(Trampoline, RefusesRipRelativeOperandOutOfReach) {
  const Trampoline t = Build({0x48, 0x8B, 0x05, 0x00, 0x01, 0x00, 0x00}, kFar);
  EXPECT_EQ(t.error, TrampolineError::kDisplacementOverflow);
  EXPECT_EQ(t.error_offset, 0u);
}

TEST(Trampoline, RefusesReadingThePatchedBytesButAllowsTakingTheirAddress) {
  // nop; mov eax, [rip-6] reads offset 1, which the patch overwrites.
  const Trampoline read = Build({0x90, 0x8B, 0x05, 0xFA, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(read.error, TrampolineError::kDataInPatchedBytes);
  EXPECT_EQ(read.error_offset, 1u);
  // lea rax, [rip-7]: the function's own address, not its bytes.
  const Trampoline lea = Build({0x48, 0x8D, 0x05, 0xF9, 0xFF, 0xFF, 0xFF});
  ASSERT_TRUE(lea.ok()) << TrampolineErrorName(lea.error);
  EXPECT_EQ(kNear + 7 + I32At(lea, 3), kSource);
}

TEST(Trampoline, TurnsRelativeCallIntoAbsoluteCall) {
  // call +0x1000; then nop — the call's return must come back into the trampoline.
  const Trampoline t = Build({0xE8, 0x00, 0x10, 0x00, 0x00, 0x90});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_EQ(Bytes(t.code, t.code + 8), (Bytes{0xFF, 0x15, 0x02, 0x00, 0x00, 0x00, 0xEB, 0x08}));
  EXPECT_EQ(U64At(t, 8), kSource + 5 + 0x1000);
  ExpectAbsoluteJump(t, 16, kSource + 5);
  EXPECT_EQ(t.copied_length, 5u);
}

struct ConditionalCase {
  const char* name;
  Bytes code;          // a conditional branch followed by padding instructions
  Bytes kept_opcode;   // what precedes the rewritten 8-bit displacement
  uint64_t destination;
  size_t copied;
};

class ConditionalBranchTest : public ::testing::TestWithParam<ConditionalCase> {};

TEST_P(ConditionalBranchTest, BecomesShortBranchOverAbsoluteJump) {
  const ConditionalCase& c = GetParam();
  const Trampoline t = Build(c.code);
  ASSERT_TRUE(t.ok()) << c.name << ": " << TrampolineErrorName(t.error);
  const size_t k = c.kept_opcode.size();
  EXPECT_EQ(Bytes(t.code, t.code + k), c.kept_opcode) << c.name;
  EXPECT_EQ(t.code[k], 0x02) << c.name;                    // taken: onto the absolute jump
  EXPECT_EQ(t.code[k + 1], 0xEB) << c.name;                // not taken: over it
  EXPECT_EQ(t.code[k + 2], kAbsoluteJumpSize) << c.name;
  ExpectAbsoluteJump(t, k + 3, c.destination);
  EXPECT_EQ(t.copied_length, c.copied) << c.name;
  ExpectAbsoluteJump(t, t.size - kAbsoluteJumpSize, kSource + c.copied);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ConditionalBranchTest,
    ::testing::Values(ConditionalCase{"je rel8", {0x74, 0x40, 0x90, 0x90, 0x90}, {0x74}, kSource + 2 + 0x40, 5},
                      ConditionalCase{"jne rel32", {0x0F, 0x85, 0x00, 0x02, 0x00, 0x00}, {0x75}, kSource + 6 + 0x200, 6},
                      ConditionalCase{"jl rel32 backwards", {0x0F, 0x8C, 0x00, 0xFF, 0xFF, 0xFF}, {0x7C}, kSource + 6 - 0x100, 6},
                      ConditionalCase{"hinted jb rel8", {0x3E, 0x72, 0x30, 0x90, 0x90}, {0x3E, 0x72}, kSource + 3 + 0x30, 5},
                      ConditionalCase{"jrcxz", {0xE3, 0x20, 0x90, 0x90, 0x90}, {0xE3}, kSource + 2 + 0x20, 5},
                      ConditionalCase{"loop with 67", {0x67, 0xE2, 0x20, 0x90, 0x90}, {0x67, 0xE2}, kSource + 3 + 0x20, 5}),
    [](const ::testing::TestParamInfo<ConditionalCase>& info) { return "case" + std::to_string(info.index); });

TEST(Trampoline, KeepsAnotherHooksLeadingJump) {
  // Another mod's E9 patch: the trampoline goes where that jump went, and stops.
  const Trampoline t = Build({0xE9, 0x00, 0x00, 0x00, 0x10, 0x55});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_TRUE(t.keeps_leading_jump);
  EXPECT_EQ(t.size, kAbsoluteJumpSize);
  ExpectAbsoluteJump(t, 0, kSource + 5 + 0x10000000);
  EXPECT_EQ(t.copied_length, 5u);
}

TEST(Trampoline, ShortJumpAtStartEndsTheTrampoline) {
  // jmp +0x40 followed by padding: nothing after the jump is needed.
  const Trampoline t = Build({0xEB, 0x40, 0xCC, 0xCC, 0xCC});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_FALSE(t.keeps_leading_jump);
  EXPECT_EQ(t.size, kAbsoluteJumpSize);
  ExpectAbsoluteJump(t, 0, kSource + 2 + 0x40);
}

TEST(Trampoline, AbsoluteIndirectJumpStartIsRelocatedAndEnds) {
  // jmp [rip+0] with its 8-byte address after it (the 14-byte form other tools write).
  const Trampoline t = Build({0xFF, 0x25, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_EQ(t.copied_length, 6u);
  EXPECT_EQ(t.size, 6u);
  EXPECT_EQ(kNear + 6 + I32At(t, 2), kSource + 6);  // still reads the address in place
}

struct RefusalCase {
  const char* name;
  Bytes code;
  TrampolineError error;
  size_t offset;
};

class TrampolineRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TrampolineRefusalTest, Refuses) {
  const RefusalCase& c = GetParam();
  Bytes code = c.code;
  code.resize(32, 0x90);
  const Trampoline t = BuildTrampoline(code.data(), code.size(), kSource, kNear);
  EXPECT_EQ(t.error, c.error) << c.name << ": " << TrampolineErrorName(t.error);
  EXPECT_EQ(t.error_offset, c.offset) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrampolineRefusalTest,
    ::testing::Values(
        RefusalCase{"short branch forward into copied bytes", {0x74, 0x01, 0x90, 0x90, 0x90}, TrampolineError::kBranchIntoCopiedBytes, 0},
        RefusalCase{"short branch back to the start", {0x31, 0xC0, 0xEB, 0xFC}, TrampolineError::kBranchIntoCopiedBytes, 2},
        RefusalCase{"near branch back into copied bytes",
                    {0x90, 0x90, 0x90, 0x0F, 0x84, 0xF8, 0xFF, 0xFF, 0xFF}, TrampolineError::kBranchIntoCopiedBytes, 3},
        RefusalCase{"ret followed by code", {0xC3, 0x48, 0x89, 0xC8, 0xC3}, TrampolineError::kFunctionTooShort, 1},
        RefusalCase{"undecodable", {0x90, 0x06}, TrampolineError::kUndecodable, 1},
        RefusalCase{"xbegin", {0xC7, 0xF8, 0, 1, 0, 0}, TrampolineError::kUnsupportedBranch, 0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return "case" + std::to_string(info.index); });

TEST(Trampoline, ReturnFollowedByPaddingIsAccepted) {
  const Trampoline t = Build({0xC3, 0xCC, 0xCC, 0xCC, 0xCC});
  ASSERT_TRUE(t.ok()) << TrampolineErrorName(t.error);
  EXPECT_EQ(t.size, 1u);
  EXPECT_EQ(t.code[0], 0xC3);
}

TEST(Trampoline, RefusesWhenFewerThanFiveBytesAreAvailable) {
  const uint8_t code[] = {0xC3, 0xCC, 0xCC};
  const Trampoline t = BuildTrampoline(code, sizeof code, kSource, kNear);
  EXPECT_EQ(t.error, TrampolineError::kFunctionTooShort);
}

TEST(RelativeReach, FitsRel32AtTheEdges) {
  EXPECT_TRUE(FitsRel32(0x100000000, 0x100000000 + 0x7FFFFFFF));
  EXPECT_FALSE(FitsRel32(0x100000000, 0x100000000 + 0x80000000));
  EXPECT_TRUE(FitsRel32(0x100000000, 0x100000000 - 0x80000000));
  EXPECT_FALSE(FitsRel32(0x100000000, 0x100000000 - 0x80000001));
}

}  // namespace
}  // namespace tamrisk::hookengine
