/*
 * Compares the machine code written by EncodeGuardStub and EncodeGuardThunk with expected bytes.
 * Displacements depend on the addresses, so they are zeroed before the comparison and then checked
 * separately by computing where each one points. Cells start out filled with 0xCC, which shows
 * that nothing is written past the code. The thunk decides whether a call is observed; the stub
 * calls the observer and then jumps through the table. The encoded code is never run here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/guard_code.h"

namespace tamrisk {
namespace {

// Operands sit at unaligned offsets, so the value is copied out instead of read through a cast
// pointer.
std::int32_t Rel32At(const std::uint8_t* code, std::size_t at) {
  std::int32_t value;
  std::memcpy(&value, code + at, 4);
  return value;
}

// Where the rel32 operand at `at` (instruction ending at `end`) points.
std::uint64_t TargetOf(const std::uint8_t* code, std::uint64_t address, std::size_t at, std::size_t end) {
  // Displacements count from the end of the instruction and may be negative. The stub's call ends
  // at header + 0x2038 and points to header + 8, so its operand is -0x2030.
  return address + end + static_cast<std::int64_t>(Rel32At(code, at));
}

constexpr std::uint64_t kHeader = 0x7FF600000000;
constexpr std::uint64_t kTable = kHeader + 0x1000;
constexpr std::uint64_t kStub = kHeader + 0x2000;

TEST(EncodeGuardStub, WritesTheObserverCallAndTheTableJump) {
  std::vector<std::uint8_t> cell(kGuardStubCell, 0xCC);
  ASSERT_TRUE(EncodeGuardStub(cell.data(), kStub, kHeader, kTable));
  // Five pushes (0x28) and the 0x60 below them put the caller's return address at rsp + 0x88. As
  // rsp is 8 off a 16-byte boundary on entry, this also aligns it for the call. The lowest 0x20
  // bytes are the callee's shadow space, and xmm0 to xmm3 are saved above them.
  const std::vector<std::uint8_t> expected = {
      0x51, 0x52, 0x41, 0x50, 0x41, 0x51, 0x41, 0x52,  // push rcx, rdx, r8, r9, r10
      0x48, 0x83, 0xEC, 0x60,                          // sub rsp, 0x60
      0xF3, 0x0F, 0x7F, 0x44, 0x24, 0x20, 0xF3, 0x0F, 0x7F, 0x4C, 0x24, 0x30,
      0xF3, 0x0F, 0x7F, 0x54, 0x24, 0x40, 0xF3, 0x0F, 0x7F, 0x5C, 0x24, 0x50,
      0x49, 0x89, 0xC8,                                // mov r8, rcx
      0x44, 0x89, 0xD1,                                // mov ecx, r10d
      0x48, 0x8B, 0x94, 0x24, 0x88, 0x00, 0x00, 0x00,  // mov rdx, [rsp+0x88]
      0xFF, 0x15, 0, 0, 0, 0,                          // call [header+8]
      0xF3, 0x0F, 0x6F, 0x44, 0x24, 0x20, 0xF3, 0x0F, 0x6F, 0x4C, 0x24, 0x30,
      0xF3, 0x0F, 0x6F, 0x54, 0x24, 0x40, 0xF3, 0x0F, 0x6F, 0x5C, 0x24, 0x50,
      0x48, 0x83, 0xC4, 0x60,                          // add rsp, 0x60
      0x41, 0x5A, 0x41, 0x59, 0x41, 0x58, 0x5A, 0x59,  // pop r10, r9, r8, rdx, rcx
      0x4C, 0x8D, 0x1D, 0, 0, 0, 0,                    // lea r11, [table]
      0x43, 0xFF, 0x24, 0xD3};                         // jmp [r11 + r10*8]
  ASSERT_EQ(expected.size(), kGuardStubLength);
  std::vector<std::uint8_t> masked(cell.begin(), cell.begin() + kGuardStubLength);
  // Offsets 52 and 95 are the operands of the call and the lea, which end at 56 and 99.
  std::memset(&masked[52], 0, 4);
  std::memset(&masked[95], 0, 4);
  EXPECT_EQ(masked, expected);
  EXPECT_EQ(TargetOf(cell.data(), kStub, 52, 56), kHeader + 8);
  EXPECT_EQ(TargetOf(cell.data(), kStub, 95, 99), kTable);
  for (std::size_t i = kGuardStubLength; i < kGuardStubCell; ++i) EXPECT_EQ(cell[i], 0xCC) << i;
}

class EncodeGuardThunkTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(EncodeGuardThunkTest, ChecksEnabledAndOwnerThenJumps) {
  const std::uint32_t index = GetParam();
  // Thunk cells follow the stub cell, so the address, and with it every displacement, changes with
  // the index.
  const std::uint64_t address = kStub + kGuardStubCell + kGuardThunkCell * index;
  std::vector<std::uint8_t> cell(kGuardThunkCell, 0xCC);
  ASSERT_TRUE(EncodeGuardThunk(cell.data(), address, index, kHeader, kTable, kStub));
  // Both checks fall through to the stub only when the enabled byte is set and the current thread
  // id equals the owner; otherwise they jump to the last instruction. The code uses only rax, r10
  // and r11, which carry no arguments.
  std::vector<std::uint8_t> expected = {
      0x0F, 0xB6, 0x05, 0, 0, 0, 0,                              // movzx eax, byte [header]
      0x85, 0xC0, 0x74, 0x1D,                                    // test eax, eax; je original
      0x65, 0x44, 0x8B, 0x1C, 0x25, 0x48, 0x00, 0x00, 0x00,      // mov r11d, gs:[0x48]
      0x44, 0x3B, 0x1D, 0, 0, 0, 0,                              // cmp r11d, [header+4]
      0x75, 0x0B,                                                // jne original
      0x41, 0xBA, 0, 0, 0, 0,                                    // mov r10d, index
      0xE9, 0, 0, 0, 0,                                          // jmp stub
      0xFF, 0x25, 0, 0, 0, 0};                                   // jmp [table + 8*index]
  ASSERT_EQ(expected.size(), kGuardThunkLength);
  // The index is an absolute value, not a displacement, so it is compared exactly.
  std::memcpy(&expected[31], &index, 4);
  std::vector<std::uint8_t> masked(cell.begin(), cell.begin() + kGuardThunkLength);
  for (std::size_t at : {3u, 23u, 36u, 42u}) std::memset(&masked[at], 0, 4);
  EXPECT_EQ(masked, expected);
  EXPECT_EQ(TargetOf(cell.data(), address, 3, 7), kHeader);
  EXPECT_EQ(TargetOf(cell.data(), address, 23, 27), kHeader + 4);
  EXPECT_EQ(TargetOf(cell.data(), address, 36, 40), kStub);
  EXPECT_EQ(TargetOf(cell.data(), address, 42, 46), kTable + 8ull * index);
  // Both short jumps land on the final indirect jump.
  EXPECT_EQ(11 + cell[10], 40);
  // The jne ends at 29 and skips 0x0B bytes to 40, over the index load and the jump to the stub.
  EXPECT_EQ(29 + cell[28], 40);
  for (std::size_t i = kGuardThunkLength; i < kGuardThunkCell; ++i) EXPECT_EQ(cell[i], 0xCC) << i;
}

// 70000 needs more than 16 bits, so a narrower index field would be caught.
INSTANTIATE_TEST_SUITE_P(Indices, EncodeGuardThunkTest, ::testing::Values(0u, 1u, 255u, 70000u));

TEST(EncodeGuardCode, RefusesDisplacementsBeyond32Bits) {
  std::vector<std::uint8_t> cell(kGuardStubCell);
  // One operand at a time is put out of reach: the header 4 GiB above, then the table and the stub
  // just past 2 GiB.
  EXPECT_FALSE(EncodeGuardStub(cell.data(), kStub, kStub + (1ull << 32), kTable));
  EXPECT_FALSE(EncodeGuardStub(cell.data(), kStub, kHeader, kStub - (1ull << 31) - 200));
  EXPECT_FALSE(EncodeGuardThunk(cell.data(), kStub, 0, kHeader, kTable, kStub + (1ull << 31) + 100));
  // Near the limit but still in range: the call's displacement is -0x7FFF0030, above the minimum
  // of -0x80000000.
  EXPECT_TRUE(EncodeGuardStub(cell.data(), kStub, kStub - 0x7FFF0000, kTable));
}

}  // namespace
}  // namespace tamrisk
