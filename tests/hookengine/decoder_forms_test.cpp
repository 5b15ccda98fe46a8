// Hand-checked encodings of the instructions that start functions, with the
// facts the trampoline builder relies on; independent of any other decoder.
#include <gtest/gtest.h>

#include <vector>

#include "hookengine/x64_decoder.h"

namespace tamrisk::hookengine {
namespace {

// One row holds an encoding and the decoder's expected answer. Offsets count from the first byte
// of the instruction, prefixes included, so the bnd jmp row F2 E9 has its rel32 at 2 while a plain
// E9 has it at 1.
struct Form {
  const char* name;
  std::vector<uint8_t> bytes;
  // For any status but kOk the test compares nothing else, so the zeros that follow in a refusal
  // row are placeholders and not expectations.
  DecodeStatus status;
  // Counts the whole instruction with any immediate after the displacement. In 80 3D disp32 imm8
  // the displacement ends at 6 but the length is 7, and rip-relative addresses count from 7.
  uint8_t length;
  bool rip_relative;
  // Checked for rip-relative rows alone. The row for mov [rsp+8], rbx has 0 here although its
  // disp8 sits at offset 4.
  uint8_t disp_offset;
  // Covers targets encoded as a displacement inside the instruction. An indirect jump such as FF
  // 25 is kNone and appears as a rip-relative memory operand instead.
  BranchKind branch;
  uint8_t rel_offset;
};

// Short names keep a table row on one line; refusal rows spell their status out so that they stand
// out.
constexpr DecodeStatus kOk = DecodeStatus::kOk;
constexpr BranchKind kNo = BranchKind::kNone;

// Many rows come in pairs where one prefix or ModRM field changes the length. 66 C7 00 takes a
// two-byte immediate and is 5 long, but 66 48 C7 00 takes four and is 8 long. A0 carries an
// eight-byte address, 9 in all, and 67 cuts it to four, 6 in all. F6 01 has reg 0, a test with an
// immediate, while F7 11 has reg 2, a not without one. An address through a SIB byte with no base,
// as in the fs:[0x28] row, is absolute and so not rip-relative.
const Form kForms[] = {
    {"push rbp", {0x55}, kOk, 1, false, 0, kNo, 0},
    {"push r12", {0x41, 0x54}, kOk, 2, false, 0, kNo, 0},
    {"mov rbp, rsp", {0x48, 0x89, 0xE5}, kOk, 3, false, 0, kNo, 0},
    {"sub rsp, 0x28", {0x48, 0x83, 0xEC, 0x28}, kOk, 4, false, 0, kNo, 0},
    {"sub rsp, 0x1000", {0x48, 0x81, 0xEC, 0x00, 0x10, 0x00, 0x00}, kOk, 7, false, 0, kNo, 0},
    {"mov [rsp+8], rbx", {0x48, 0x89, 0x5C, 0x24, 0x08}, kOk, 5, false, 0, kNo, 0},
    {"mov [rsp+0x100], rsi", {0x48, 0x89, 0xB4, 0x24, 0x00, 0x01, 0x00, 0x00}, kOk, 8, false, 0, kNo, 0},
    {"movaps [rsp+0x20], xmm6", {0x0F, 0x29, 0x74, 0x24, 0x20}, kOk, 5, false, 0, kNo, 0},
    {"vmovaps [rsp+0x20], xmm6", {0xC5, 0xF8, 0x29, 0x74, 0x24, 0x20}, kOk, 6, false, 0, kNo, 0},
    {"mov rax, [rip+x]", {0x48, 0x8B, 0x05, 0x10, 0x00, 0x00, 0x00}, kOk, 7, true, 3, kNo, 0},
    {"lea rcx, [rip+x]", {0x48, 0x8D, 0x0D, 0xF0, 0xFF, 0xFF, 0xFF}, kOk, 7, true, 3, kNo, 0},
    {"cmp byte [rip+x], 0", {0x80, 0x3D, 0x01, 0x02, 0x03, 0x04, 0x00}, kOk, 7, true, 2, kNo, 0},
    {"mov dword [rip+x], imm32", {0xC7, 0x05, 1, 2, 3, 4, 5, 6, 7, 8}, kOk, 10, true, 2, kNo, 0},
    {"mov eax, [eip+x]", {0x67, 0x8B, 0x05, 1, 2, 3, 4}, kOk, 7, true, 3, kNo, 0},
    {"vmovdqu ymm0, [rip+x]", {0xC5, 0xFE, 0x6F, 0x05, 1, 2, 3, 4}, kOk, 8, true, 4, kNo, 0},
    {"mov rax, fs:[0x28]", {0x64, 0x48, 0x8B, 0x04, 0x25, 0x28, 0x00, 0x00, 0x00}, kOk, 9, false, 0, kNo, 0},
    {"mov rax, imm64", {0x48, 0xB8, 1, 2, 3, 4, 5, 6, 7, 8}, kOk, 10, false, 0, kNo, 0},
    {"mov ax, imm16", {0x66, 0xB8, 1, 2}, kOk, 4, false, 0, kNo, 0},
    {"mov word [rax], imm16", {0x66, 0xC7, 0x00, 1, 2}, kOk, 5, false, 0, kNo, 0},
    {"mov qword [rax], imm32 (REX.W beats 66)", {0x66, 0x48, 0xC7, 0x00, 1, 2, 3, 4}, kOk, 8, false, 0, kNo, 0},
    {"mov al, moffs64", {0xA0, 1, 2, 3, 4, 5, 6, 7, 8}, kOk, 9, false, 0, kNo, 0},
    {"mov al, moffs32", {0x67, 0xA0, 1, 2, 3, 4}, kOk, 6, false, 0, kNo, 0},
    {"test byte [rcx], 1", {0xF6, 0x01, 0x01}, kOk, 3, false, 0, kNo, 0},
    {"not dword [rcx]", {0xF7, 0x11}, kOk, 2, false, 0, kNo, 0},
    {"enter 0x10, 0", {0xC8, 0x10, 0x00, 0x00}, kOk, 4, false, 0, kNo, 0},
    {"endbr64", {0xF3, 0x0F, 0x1E, 0xFA}, kOk, 4, false, 0, kNo, 0},
    {"nop dword [rax+rax+0]", {0x0F, 0x1F, 0x44, 0x00, 0x00}, kOk, 5, false, 0, kNo, 0},
    {"pshufd xmm0, xmm1, 0x1B", {0x66, 0x0F, 0x70, 0xC1, 0x1B}, kOk, 5, false, 0, kNo, 0},
    {"roundsd xmm0, [rip+x], 4", {0x66, 0x0F, 0x3A, 0x0B, 0x05, 1, 2, 3, 4, 0x04}, kOk, 10, true, 5, kNo, 0},
    {"vpermq ymm0, ymm1, 0x4E", {0xC4, 0xE3, 0xFD, 0x00, 0xC1, 0x4E}, kOk, 6, false, 0, kNo, 0},
    {"vaddps zmm0, zmm1, [rip+x]", {0x62, 0xF1, 0x74, 0x48, 0x58, 0x05, 1, 2, 3, 4}, kOk, 10, true, 6, kNo, 0},
    {"mov cr0-like register form ignores mod", {0x0F, 0x20, 0x05}, kOk, 3, false, 0, kNo, 0},
    {"call rel32", {0xE8, 1, 2, 3, 4}, kOk, 5, false, 0, BranchKind::kCallRel32, 1},
    {"jmp rel32", {0xE9, 1, 2, 3, 4}, kOk, 5, false, 0, BranchKind::kJumpRel32, 1},
    {"jmp rel8", {0xEB, 0x10}, kOk, 2, false, 0, BranchKind::kJumpRel8, 1},
    {"je rel8", {0x74, 0x10}, kOk, 2, false, 0, BranchKind::kCondRel8, 1},
    {"jne rel32", {0x0F, 0x85, 1, 2, 3, 4}, kOk, 6, false, 0, BranchKind::kCondRel32, 2},
    {"jrcxz", {0xE3, 0x10}, kOk, 2, false, 0, BranchKind::kLoopRel8, 1},
    {"bnd jmp rel32", {0xF2, 0xE9, 1, 2, 3, 4}, kOk, 6, false, 0, BranchKind::kJumpRel32, 2},
    {"jmp [rip+0] (absolute)", {0xFF, 0x25, 0, 0, 0, 0}, kOk, 6, true, 2, kNo, 0},
    {"call [rip+x]", {0xFF, 0x15, 1, 2, 3, 4}, kOk, 6, true, 2, kNo, 0},
    {"xbegin rel32", {0xC7, 0xF8, 1, 2, 3, 4}, kOk, 6, false, 0, BranchKind::kTransactionRel, 2},
    // LOCK on the read-modify-write forms that allow it: memory destinations only.
    {"lock add [rax], al", {0xF0, 0x00, 0x00}, kOk, 3, false, 0, kNo, 0},
    {"lock inc dword [rip+x]", {0xF0, 0xFF, 0x05, 1, 2, 3, 4}, kOk, 7, true, 3, kNo, 0},
    {"lock add qword [rax], rax", {0xF0, 0x48, 0x01, 0x00}, kOk, 4, false, 0, kNo, 0},
    {"lock sub word [rax], imm8", {0xF0, 0x66, 0x83, 0x28, 0x01}, kOk, 5, false, 0, kNo, 0},
    {"lock xchg [rax], eax", {0xF0, 0x87, 0x00}, kOk, 3, false, 0, kNo, 0},
    {"lock cmpxchg [rdx], ecx", {0xF0, 0x0F, 0xB1, 0x0A}, kOk, 4, false, 0, kNo, 0},
    {"lock cmpxchg16b [rsi]", {0xF0, 0x48, 0x0F, 0xC7, 0x0E}, kOk, 5, false, 0, kNo, 0},
    {"lock bts dword [rax], imm8", {0xF0, 0x0F, 0xBA, 0x28, 0x03}, kOk, 5, false, 0, kNo, 0},
    {"xacquire lock xadd [rax], eax", {0xF2, 0xF0, 0x0F, 0xC1, 0x00}, kOk, 5, false, 0, kNo, 0},
    // x87 register forms that exist, among the rows with holes.
    {"fnop", {0xD9, 0xD0}, kOk, 2, false, 0, kNo, 0},
    {"fucompp", {0xDA, 0xE9}, kOk, 2, false, 0, kNo, 0},
    {"fnclex", {0xDB, 0xE2}, kOk, 2, false, 0, kNo, 0},
    {"fcompp", {0xDE, 0xD9}, kOk, 2, false, 0, kNo, 0},
    {"fnstsw ax", {0xDF, 0xE0}, kOk, 2, false, 0, kNo, 0},
    {"fcomip st0, st7", {0xDF, 0xF7}, kOk, 2, false, 0, kNo, 0},
    // Refusals.
    {"lock add al, [rax] (register destination)", {0xF0, 0x02, 0x00}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock add rax, [rax] (REX, register destination)", {0xF0, 0x48, 0x02, 0x00}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock add rax, rax", {0xF0, 0x48, 0x01, 0xC0}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock xchg eax, ecx (short form)", {0xF0, 0x91}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock nop", {0xF0, 0x90}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock cmp [rax], imm8", {0xF0, 0x80, 0x38, 0x01}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock test [rax], imm8", {0xF0, 0xF6, 0x00, 0x01}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock call [rax]", {0xF0, 0xFF, 0x10}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock bt [rax], imm8", {0xF0, 0x0F, 0xBA, 0x20, 0x01}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock mov [rax], eax", {0xF0, 0x89, 0x00}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock mov eax, cr0 (cr8 on AMD)", {0xF0, 0x0F, 0x20, 0xC0}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock cmpxchg8b with a register", {0xF0, 0x0F, 0xC7, 0xC8}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lock on an x87 store", {0xF0, 0xD9, 0x18}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 da ef (undefined register form)", {0xDA, 0xEF}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 d9 d1", {0xD9, 0xD1}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 db f8", {0xDB, 0xF8}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 dd f0", {0xDD, 0xF0}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 de d8", {0xDE, 0xD8}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 df e1", {0xDF, 0xE1}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"x87 d9 /1 with memory", {0xD9, 0x08}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"lea with a register source", {0x8D, 0xC1}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"66-prefixed near jump (vendor dependent)", {0x66, 0xE9, 1, 2}, DecodeStatus::kUnsupported, 0, false, 0, kNo, 0},
    {"push es (invalid in 64-bit mode)", {0x06}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"VEX after REX", {0x48, 0xC5, 0xF8, 0x77}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"XOP", {0x8F, 0xE9, 0x78, 0x01, 0xC0}, DecodeStatus::kUnsupported, 0, false, 0, kNo, 0},
    {"3DNow!", {0x0F, 0x0F, 0xC1, 0x9E}, DecodeStatus::kUnsupported, 0, false, 0, kNo, 0},
    {"ff /7", {0xFF, 0xF8}, DecodeStatus::kInvalid, 0, false, 0, kNo, 0},
    {"truncated displacement", {0x48, 0x8B, 0x05, 1, 2}, DecodeStatus::kTruncated, 0, false, 0, kNo, 0},
    {"sixteen bytes", {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x90},
     DecodeStatus::kTooLong, 0, false, 0, kNo, 0},
};

// Each row of kForms becomes a test of its own, so one wrong encoding does not hide the results of
// the rows after it.
class DecoderFormsTest : public ::testing::TestWithParam<Form> {};

// Checks run from the status to the finer facts, because length and offsets mean something only
// once the decode has succeeded as expected.
TEST_P(DecoderFormsTest, DecodesAsExpected) {
  const Form& form = GetParam();
  // The decoder gets the exact size of the row, which is what lets the truncated row end inside
  // its displacement: 5 bytes of an instruction that needs 7.
  const DecodedInstruction decoded = DecodeInstruction(form.bytes.data(), form.bytes.size());
  // ASSERT leaves the test here on a wrong status, so the fields of a failed decode are not
  // compared and do not add misleading failures.
  ASSERT_EQ(decoded.status, form.status) << form.name << ": " << DecodeStatusName(decoded.status);
  // A refusal that matched its status is a complete pass; nothing below applies to it.
  if (form.status != DecodeStatus::kOk) return;
  EXPECT_EQ(decoded.length, form.length) << form.name;
  EXPECT_EQ(decoded.rip_relative, form.rip_relative);
  // A row that is not rip-relative has 0 as its offset even when the instruction has a
  // displacement, so comparing it unconditionally could fail correct decodes.
  if (form.rip_relative) {
    EXPECT_EQ(decoded.disp_offset, form.disp_offset);
  }
  EXPECT_EQ(decoded.branch, form.branch);
  // The same holds for branches: rel_offset has a meaning only when there is a relative target to
  // find.
  if (form.branch != kNo) {
    EXPECT_EQ(decoded.rel_offset, form.rel_offset);
  }
}

// Test names may hold only letters, digits and underscores, and the form names have spaces and
// brackets, so the row index is used: push rbp is form0. Inserting a row renumbers the ones after
// it; the failure messages for status and length carry the readable name.
INSTANTIATE_TEST_SUITE_P(PrologueAndBranchForms, DecoderFormsTest, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<Form>& info) { return "form" + std::to_string(info.index); });

// Uses the same table as the test above, so a new kOk row is tested at each shorter length without
// further work. The row's length must be right, since it sets how many prefixes are tried.
TEST(DecoderLimits, NeverReadsPastTheBytesGiven) {
  // Every strict prefix of a valid encoding is reported as truncated, never decoded.
  for (const Form& form : kForms) {
    // Refusal rows have length 0 and no valid encoding to cut short.
    if (form.status != DecodeStatus::kOk) continue;
    // Starts at 1, so empty input is not tried, and stops before the full length. The seven-byte
    // mov rax, [rip+x] gives six prefixes, of 1 to 6 bytes, while the one-byte push rbp gives
    // none.
    for (size_t cut = 1; cut < form.length; ++cut) {
      // The prefix is copied into a vector of its own size, so the bytes after the cut do not
      // follow it in memory and cannot help the decoder by accident.
      const std::vector<uint8_t> prefix(form.bytes.begin(), form.bytes.begin() + cut);
      // Truncated must win over any other refusal here: a prefix that ends after 0F or after a REX
      // byte is incomplete, not invalid.
      EXPECT_EQ(DecodeInstruction(prefix.data(), prefix.size()).status, DecodeStatus::kTruncated)
          << form.name << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace tamrisk::hookengine
