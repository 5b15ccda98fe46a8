#pragma once
// Builds the trampoline of a hook: the whole instructions that the 5-byte
// patch overwrites, moved to another address, followed by a jump back to the
// first instruction left intact. Works on byte buffers and plain addresses so
// it runs (and is tested) without the target process.
#include <cstddef>
#include <cstdint>

namespace tamrisk::hookengine {

inline constexpr size_t kPatchSize = 5;             // E9 rel32
inline constexpr size_t kAbsoluteJumpSize = 14;     // FF 25 00000000 + 64-bit address
inline constexpr size_t kTrampolineCapacity = 112;
inline constexpr size_t kMaxCopiedInstructions = kPatchSize;  // each instruction is at least one byte

enum class TrampolineError : uint8_t {
  kNone,
  kUndecodable,              // the decoder refused an instruction
  kUnsupportedBranch,        // a relative branch that cannot be rewritten (xbegin)
  kBranchIntoCopiedBytes,    // a branch whose target lies in the bytes the patch replaces
  kDataInPatchedBytes,       // a rip-relative operand that reads the bytes the patch replaces
  kDisplacementOverflow,     // a rip-relative operand out of 32-bit reach from the trampoline
  kFunctionTooShort,         // the function ends before 5 bytes and what follows is not padding
  kTooLarge,                 // the rewritten instructions exceed the trampoline's capacity
};

struct Trampoline {
  TrampolineError error = TrampolineError::kNone;
  size_t error_offset = 0;  // offset in the source of the instruction that was refused
  uint8_t code[kTrampolineCapacity] = {};
  size_t size = 0;
  size_t copied_length = 0;  // source bytes reproduced by the trampoline (>= 5 on success)
  // Instruction boundaries: source offset i corresponds to trampoline offset i.
  size_t instruction_count = 0;
  uint8_t source_offsets[kMaxCopiedInstructions] = {};
  uint8_t trampoline_offsets[kMaxCopiedInstructions] = {};
  // The source began with a 32-bit relative jump (another hook's patch): the
  // trampoline is that jump, made absolute, so callers chain through it.
  bool keeps_leading_jump = false;

  bool ok() const { return error == TrampolineError::kNone; }
};

// `source` holds `available` bytes of the function that lives at `source_address`;
// the result is meant to run at `trampoline_address`.
Trampoline BuildTrampoline(const uint8_t* source, size_t available, uint64_t source_address,
                           uint64_t trampoline_address);

// True when a 32-bit displacement measured from `from` reaches `to`.
bool FitsRel32(uint64_t from, uint64_t to);

// Writes FF 25 00000000 followed by the destination: an absolute jump through
// the eight bytes that follow it. `out` must hold kAbsoluteJumpSize bytes.
void WriteAbsoluteJump(uint8_t* out, uint64_t destination);

// Writes E9 rel32 from `from` to `to`; the caller has checked FitsRel32(from + 5, to).
void WriteRelativeJump(uint8_t* out, uint64_t from, uint64_t to);

const char* TrampolineErrorName(TrampolineError error);

}  // namespace tamrisk::hookengine
