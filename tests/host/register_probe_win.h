#pragma once
// The register probe of register_probe_win.S: calls a target with chosen
// argument registers and records what the target received, so tests can tell
// that a thunk between them left every argument register as the caller set it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

extern "C" {
struct RegisterSet {
  std::uint64_t rcx, rdx, r8, r9;
  std::uint8_t xmm[4][16];
};
// What tamrisk_test_capture_registers saw last.
extern RegisterSet tamrisk_test_captured;
// Loads rcx, rdx, r8, r9 and xmm0-xmm3 from *in and calls target.
std::uint64_t tamrisk_test_call_with_registers(const RegisterSet* in, const void* target);
// A call target: stores the argument registers in tamrisk_test_captured and
// returns rcx + rdx + r8 + r9.
std::uint64_t tamrisk_test_capture_registers();
// The return address of tamrisk_test_call_with_registers's call.
void tamrisk_test_call_return_point();
}

namespace tamrisk::test_registers {

// Every argument register different from the others and from zero.
inline RegisterSet Distinct(std::uint64_t rcx = 0x1111222233334444) {
  RegisterSet set{rcx, 0x5555666677778888, 0x0123456789ABCDEF, 0x7EDCBA9876543210, {}};
  for (int r = 0; r < 4; ++r) {
    for (int b = 0; b < 16; ++b) set.xmm[r][b] = static_cast<std::uint8_t>(0x10 * (r + 1) + b);
  }
  return set;
}

// Calls target (which must forward to tamrisk_test_capture_registers) with
// distinct registers, and expects every argument register to arrive as set and
// the target's result to come back.
inline void ExpectCallPassesRegisters(const void* target) {
  std::memset(&tamrisk_test_captured, 0, sizeof(tamrisk_test_captured));
  const RegisterSet in = Distinct();
  const std::uint64_t result = tamrisk_test_call_with_registers(&in, target);
  EXPECT_EQ(result, in.rcx + in.rdx + in.r8 + in.r9);
  EXPECT_EQ(tamrisk_test_captured.rcx, in.rcx);
  EXPECT_EQ(tamrisk_test_captured.rdx, in.rdx);
  EXPECT_EQ(tamrisk_test_captured.r8, in.r8);
  EXPECT_EQ(tamrisk_test_captured.r9, in.r9);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(std::memcmp(tamrisk_test_captured.xmm[r], in.xmm[r], 16), 0) << "xmm" << r;
}

// Overwrites every volatile register a stub has to restore after calling out.
inline void TrashVolatileRegisters() {
  asm volatile(
      "movq $-1, %%rcx\n\tmovq $-1, %%rdx\n\tmovq $-1, %%r8\n\tmovq $-1, %%r9\n\t"
      "movq $-1, %%r10\n\tmovq $-1, %%r11\n\t"
      "pcmpeqd %%xmm0, %%xmm0\n\tpcmpeqd %%xmm1, %%xmm1\n\tpcmpeqd %%xmm2, %%xmm2\n\t"
      "pcmpeqd %%xmm3, %%xmm3\n\tpcmpeqd %%xmm4, %%xmm4\n\tpcmpeqd %%xmm5, %%xmm5" ::
          : "rcx", "rdx", "r8", "r9", "r10", "r11", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "memory");
}

}  // namespace tamrisk::test_registers
