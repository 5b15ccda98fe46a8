/*
 * Decodes one x86-64 instruction with Zydis and reduces the result to what the tests compare:
 * length, displacement field, RIP-relative addressing and relative branch operand. A refused
 * decode leaves ok false and the remaining fields at their defaults, with only refusal set.
 * HexBytes prints the same kind of byte range for messages and shares no state with the decoder.
 */
#include "tests/hookengine/zydis_reference.h"

#include <Zydis/Zydis.h>

#include <cstdio>

namespace tamrisk::test {
namespace {

const char* RefusalName(ZyanStatus status) {
  switch (status) {
    case ZYDIS_STATUS_NO_MORE_DATA: return "truncated";
    case ZYDIS_STATUS_DECODING_ERROR: return "undefined encoding";
    case ZYDIS_STATUS_INSTRUCTION_TOO_LONG: return "longer than 15 bytes";
    case ZYDIS_STATUS_BAD_REGISTER: return "invalid register";
    case ZYDIS_STATUS_ILLEGAL_LOCK: return "LOCK not allowed";
    case ZYDIS_STATUS_ILLEGAL_LEGACY_PFX: return "legacy prefix before VEX/EVEX";
    case ZYDIS_STATUS_ILLEGAL_REX: return "REX before VEX/EVEX";
    case ZYDIS_STATUS_INVALID_MAP: return "invalid opcode map";
    case ZYDIS_STATUS_MALFORMED_EVEX: return "malformed EVEX";
    case ZYDIS_STATUS_INVALID_MASK: return "invalid write mask";
    default: return "refused";
  }
}

}  // namespace

ReferenceInstruction DecodeWithZydis(const uint8_t* code, size_t available, bool with_text) {
  // Set up once, on the first call, and then reused by every later call.
  static ZydisDecoder decoder = [] {
    ZydisDecoder d;
    ZydisDecoderInit(&d, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return d;
  }();
  ReferenceInstruction out;
  ZydisDecodedInstruction instruction;
  ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
  const ZyanStatus status = ZydisDecoderDecodeFull(&decoder, code, available, &instruction, operands);
  if (!ZYAN_SUCCESS(status)) {
    out.refusal = RefusalName(status);
    return out;
  }
  out.ok = true;
  out.length = instruction.length;
  out.disp_offset = instruction.raw.disp.offset;
  // Zydis gives sizes in bits, so a 32-bit displacement becomes 4; an instruction without one
  // gives 0.
  out.disp_size = instruction.raw.disp.size / 8;
  for (uint8_t i = 0; i < instruction.operand_count; ++i) {
    const ZydisDecodedOperand& operand = operands[i];
    // An address-size prefix turns the RIP base into EIP, which is still relative to the next
    // instruction, so both count.
    if (operand.type == ZYDIS_OPERAND_TYPE_MEMORY &&
        (operand.mem.base == ZYDIS_REGISTER_RIP || operand.mem.base == ZYDIS_REGISTER_EIP))
      out.rip_relative = true;
  }
  // The array has a fixed number of slots; size 0 marks one this instruction does not use.
  for (const auto& imm : instruction.raw.imm) {
    if (imm.size != 0 && imm.is_relative) {
      out.relative_branch = true;
      out.rel_offset = imm.offset;
      out.rel_size = imm.size / 8;
    }
  }
  if (with_text) {
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    char buffer[256];
    // Only the visible operands are printed, and the address 0 makes relative targets appear as if
    // the instruction sat at 0.
    ZydisFormatterFormatInstruction(&formatter, &instruction, operands, instruction.operand_count_visible, buffer,
                                    sizeof buffer, 0, nullptr);
    out.text = buffer;
  }
  return out;
}

std::string HexBytes(const uint8_t* code, size_t count) {
  std::string text;
  // Room for a space, two hex digits and the terminator; bytes 0F B6 give "0F B6" with no leading
  // space.
  char byte[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", code[i]);
    text += byte;
  }
  return text;
}

}  // namespace tamrisk::test
