/*
 * Moves the first instructions of a function to another address so that they can run there.
 * BuildTrampoline decodes from the start until the 5-byte patch is covered, copies plain
 * instructions, re-aims rip-relative displacements, has EmitBranch widen relative branches to
 * 64-bit destinations, and ends with a jump back where control can fall through. Emitter appends
 * to the result's code buffer without checking bounds, so Fits has to come before Reserve. A
 * refusal returns a partly filled Trampoline with its error set, which callers must test with
 * ok().
 */
#include "hookengine/trampoline_builder.h"

#include <cstring>

#include "hookengine/x64_decoder.h"

namespace tamrisk::hookengine {
namespace {

// Any size but 1 reads four bytes. Sign extension keeps backward distances intact when added to a
// 64-bit address: the single byte 0xFE becomes -2.
int64_t ReadSigned(const uint8_t* at, size_t size) {
  if (size == 1) return static_cast<int8_t>(at[0]);
  int32_t value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteU64(uint8_t* out, uint64_t value) { std::memcpy(out, &value, sizeof value); }

void WriteI32(uint8_t* out, int32_t value) { std::memcpy(out, &value, sizeof value); }

// Bytes that compilers and linkers put between functions.
bool IsPadding(uint8_t byte) { return byte == 0xCC || byte == 0x90 || byte == 0x00; }

class Emitter {
 public:
  explicit Emitter(Trampoline& out) : out_(out) {}
  bool Fits(size_t count) const { return out_.size + count <= kTrampolineCapacity; }
  uint8_t* Reserve(size_t count) {
    uint8_t* at = out_.code + out_.size;
    out_.size += count;
    return at;
  }
  size_t size() const { return out_.size; }

 private:
  Trampoline& out_;
};

// Largest rewrite of one instruction: a conditional branch becomes
// "jcc +2; jmp +14; jmp [abs]" with its prefixes kept.
constexpr size_t kLongestRewrite = kMaxInstructionLength + 2 + kAbsoluteJumpSize;

// Emits the relocated form of one relative branch.
void EmitBranch(Emitter& emit, const uint8_t* instruction, const DecodedInstruction& decoded, uint64_t destination) {
  switch (decoded.branch) {
    case BranchKind::kCallRel32: {
      // call [rip+2]; jmp +8; dq destination — the return lands on the jmp over the address.
      uint8_t* at = emit.Reserve(16);
      const uint8_t call[] = {0xFF, 0x15, 0x02, 0x00, 0x00, 0x00, 0xEB, 0x08};
      std::memcpy(at, call, sizeof call);
      // The call ends at offset 6, so its displacement of 2 points here, at offset 8. The two-byte
      // jump at offset 6 then takes the returning callee on to offset 16.
      WriteU64(at + 8, destination);
      return;
    }
    case BranchKind::kJumpRel8:
    case BranchKind::kJumpRel32:
      WriteAbsoluteJump(emit.Reserve(kAbsoluteJumpSize), destination);
      return;
    case BranchKind::kCondRel32: {
      // 0F 8x rel32 → 7x +2, keeping the condition code.
      uint8_t* at = emit.Reserve(2);
      // 0F 84 (je) gives 0x70 | 4 = 0x74, the short je.
      at[0] = static_cast<uint8_t>(0x70 | (decoded.opcode & 0x0F));
      at[1] = 0x02;
      break;
    }
    default: {
      // Jcc rel8 and loop/jrcxz keep their prefixes (branch hints, address size) and opcode.
      uint8_t* at = emit.Reserve(static_cast<size_t>(decoded.rel_offset) + 1);
      std::memcpy(at, instruction, decoded.rel_offset);
      // Only the displacement changes: 75 10 has rel_offset 1 and becomes 75 02.
      at[decoded.rel_offset] = 0x02;
      break;
    }
  }
  // Taken: over the short jump onto the absolute jump; not taken: past it.
  uint8_t* skip = emit.Reserve(2);
  skip[0] = 0xEB;
  // An unprefixed jcc thus grows to 18 bytes: 2 for itself, 2 for this jump and 14 for the
  // absolute one.
  skip[1] = static_cast<uint8_t>(kAbsoluteJumpSize);
  WriteAbsoluteJump(emit.Reserve(kAbsoluteJumpSize), destination);
}

Trampoline Refuse(Trampoline& out, TrampolineError error, size_t offset) {
  out.error = error;
  out.error_offset = offset;
  return out;
}

}  // namespace

// The subtraction wraps as unsigned and is then read as signed, so a lower destination gives a
// negative distance.
bool FitsRel32(uint64_t from, uint64_t to) {
  const int64_t delta = static_cast<int64_t>(to - from);
  return delta >= INT32_MIN && delta <= INT32_MAX;
}

void WriteAbsoluteJump(uint8_t* out, uint64_t destination) {
  const uint8_t jump[] = {0xFF, 0x25, 0x00, 0x00, 0x00, 0x00};
  std::memcpy(out, jump, sizeof jump);
  WriteU64(out + sizeof jump, destination);
}

void WriteRelativeJump(uint8_t* out, uint64_t from, uint64_t to) {
  out[0] = 0xE9;
  // From 0x1000 to 0x1100 the stored value is 0x1100 - 0x1005 = 0xFB.
  WriteI32(out + 1, static_cast<int32_t>(static_cast<int64_t>(to - (from + kPatchSize))));
}

Trampoline BuildTrampoline(const uint8_t* source, size_t available, uint64_t source_address,
                           uint64_t trampoline_address) {
  Trampoline out;
  Emitter emit(out);
  uint64_t branch_targets[kMaxCopiedInstructions];
  size_t branch_offsets[kMaxCopiedInstructions];
  size_t branch_count = 0;
  size_t offset = 0;
  bool flow_ended = false;

  // Instructions are moved whole, so lengths 3 and 4 end the loop at offset 7, not 5.
  while (offset < kPatchSize && !flow_ended) {
    const uint8_t* instruction = source + offset;
    const DecodedInstruction decoded = DecodeInstruction(instruction, available - offset);
    if (!decoded.ok()) return Refuse(out, TrampolineError::kUndecodable, offset);
    // Tests for the worst case of 31 bytes (15 + 2 + 14) up front, since neither the plain copy
    // nor EmitBranch checks before it reserves.
    if (!emit.Fits(kLongestRewrite)) return Refuse(out, TrampolineError::kTooLarge, offset);

    const uint64_t next_address = source_address + offset + decoded.length;
    // Recorded before anything is emitted, so the pair marks the start of the instruction in both
    // places. Each instruction takes at least one byte and the loop stops at 5, so the arrays
    // cannot overrun.
    out.source_offsets[out.instruction_count] = static_cast<uint8_t>(offset);
    out.trampoline_offsets[out.instruction_count] = static_cast<uint8_t>(emit.size());
    ++out.instruction_count;

    if (decoded.branch == BranchKind::kTransactionRel)
      return Refuse(out, TrampolineError::kUnsupportedBranch, offset);
    if (decoded.branch != BranchKind::kNone) {
      const uint64_t destination = next_address + ReadSigned(instruction + decoded.rel_offset, decoded.rel_size);
      branch_targets[branch_count] = destination;
      branch_offsets[branch_count] = offset;
      ++branch_count;
      if (offset == 0 && decoded.branch == BranchKind::kJumpRel32) out.keeps_leading_jump = true;
      EmitBranch(emit, instruction, decoded, destination);
    } else {
      uint8_t* at = emit.Reserve(decoded.length);
      std::memcpy(at, instruction, decoded.length);
      if (decoded.rip_relative) {
        const uint64_t data = next_address + ReadSigned(instruction + decoded.disp_offset, 4);
        // lea only takes the address; anything else would read the patch instead of the code.
        const bool reads_memory = !(decoded.map == 0 && decoded.opcode == 0x8D);
        if (reads_memory && data >= source_address && data < source_address + kPatchSize)
          return Refuse(out, TrampolineError::kDataInPatchedBytes, offset);
        // The data stays put while the instruction moves. With source 0x1000, length 7 and
        // displacement 0x100 the data is at 0x1107; from a trampoline at 0x5000 the new
        // displacement is 0x1107 - 0x5007 = -0x3F00.
        const uint64_t new_next = trampoline_address + static_cast<uint64_t>(at - out.code) + decoded.length;
        if (!FitsRel32(new_next, data)) return Refuse(out, TrampolineError::kDisplacementOverflow, offset);
        WriteI32(at + decoded.disp_offset, static_cast<int32_t>(static_cast<int64_t>(data - new_next)));
      }
    }
    offset += decoded.length;
    flow_ended = decoded.ends_flow;
  }

  if (offset < kPatchSize) {
    // The function ended early: the patch may only spill into padding.
    if (available < kPatchSize) return Refuse(out, TrampolineError::kFunctionTooShort, offset);
    // A lone one-byte ret leaves offset at 1, so bytes 1 to 4 must all be padding.
    for (size_t i = offset; i < kPatchSize; ++i)
      if (!IsPadding(source[i])) return Refuse(out, TrampolineError::kFunctionTooShort, offset);
  }
  out.copied_length = offset;

  // A branch into the replaced bytes would land in the middle of the patch.
  const uint64_t replaced_end = source_address + (offset > kPatchSize ? offset : kPatchSize);
  for (size_t i = 0; i < branch_count; ++i)
    if (branch_targets[i] >= source_address && branch_targets[i] < replaced_end)
      return Refuse(out, TrampolineError::kBranchIntoCopiedBytes, branch_offsets[i]);

  // After a return or an unconditional jump nothing falls through, so no way back is needed.
  if (!flow_ended) {
    if (!emit.Fits(kAbsoluteJumpSize)) return Refuse(out, TrampolineError::kTooLarge, offset);
    WriteAbsoluteJump(emit.Reserve(kAbsoluteJumpSize), source_address + offset);
  }
  return out;
}

const char* TrampolineErrorName(TrampolineError error) {
  switch (error) {
    case TrampolineError::kNone: return "none";
    case TrampolineError::kUndecodable: return "instruction not decodable";
    case TrampolineError::kUnsupportedBranch: return "relative branch that cannot be relocated";
    case TrampolineError::kBranchIntoCopiedBytes: return "branch into the copied bytes";
    case TrampolineError::kDataInPatchedBytes: return "rip-relative read of the patched bytes";
    case TrampolineError::kDisplacementOverflow: return "rip-relative displacement out of 32-bit reach";
    case TrampolineError::kFunctionTooShort: return "function shorter than the patch";
    case TrampolineError::kTooLarge: return "trampoline too large";
  }
  return "unknown";
}

}  // namespace tamrisk::hookengine
