#pragma once
// Instruction-length decoder for x86-64 code: enough to copy whole
// instructions out of a function's entry and to find every operand that is
// relative to the instruction pointer. Encodings it does not know are refused
// rather than guessed.
#include <cstddef>
#include <cstdint>

namespace tamrisk::hookengine {

inline constexpr size_t kMaxInstructionLength = 15;

enum class DecodeStatus : uint8_t {
  kOk,
  kTruncated,     // the encoding runs past the bytes available
  kTooLong,       // more than 15 bytes
  kInvalid,       // not a valid encoding in 64-bit mode
  kUnsupported,   // valid, but not understood well enough to relocate (XOP, 3DNow!, ...)
};

// Relative control transfers; everything else is kNone.
enum class BranchKind : uint8_t {
  kNone,
  kJumpRel8,        // EB
  kJumpRel32,       // E9
  kCallRel32,       // E8
  kCondRel8,        // 70..7F
  kCondRel32,       // 0F 80..8F
  kLoopRel8,        // E0..E3 (loopne, loope, loop, jrcxz)
  kTransactionRel,  // C7 F8 (xbegin): relative, but not relocatable here
};

struct DecodedInstruction {
  DecodeStatus status = DecodeStatus::kInvalid;
  uint8_t length = 0;
  uint8_t opcode_offset = 0;  // first opcode byte after the prefixes (the 0F escape or VEX/EVEX lead byte included)
  uint8_t map = 0;            // 0 one-byte, 1 = 0F, 2 = 0F 38, 3 = 0F 3A (legacy, VEX and EVEX alike)
  uint8_t opcode = 0;         // the opcode byte within its map
  bool has_modrm = false;
  uint8_t modrm = 0;
  bool rip_relative = false;  // a memory operand addressed relative to RIP/EIP
  uint8_t disp_offset = 0;    // where the displacement sits (valid when disp_size > 0)
  uint8_t disp_size = 0;
  uint8_t imm_offset = 0;
  uint8_t imm_size = 0;       // total immediate bytes (ENTER has two immediates: 3)
  BranchKind branch = BranchKind::kNone;
  uint8_t rel_offset = 0;     // where the relative branch displacement sits
  uint8_t rel_size = 0;
  bool ends_flow = false;     // unconditional transfer: ret, jmp, indirect jmp

  bool ok() const { return status == DecodeStatus::kOk; }
};

// Decodes the instruction at `code`, reading at most `available` bytes.
DecodedInstruction DecodeInstruction(const uint8_t* code, size_t available);

const char* DecodeStatusName(DecodeStatus status);

}  // namespace tamrisk::hookengine
