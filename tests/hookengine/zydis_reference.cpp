#include "tests/hookengine/zydis_reference.h"

#include <Zydis/Zydis.h>

#include <cstdio>

namespace tamrisk::test {

ReferenceInstruction DecodeWithZydis(const uint8_t* code, size_t available, bool with_text) {
  static ZydisDecoder decoder = [] {
    ZydisDecoder d;
    ZydisDecoderInit(&d, ZYDIS_MACHINE_MODE_LONG_64, ZYDIS_STACK_WIDTH_64);
    return d;
  }();
  ReferenceInstruction out;
  ZydisDecodedInstruction instruction;
  ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
  if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, code, available, &instruction, operands))) return out;
  out.ok = true;
  out.length = instruction.length;
  out.disp_offset = instruction.raw.disp.offset;
  out.disp_size = instruction.raw.disp.size / 8;
  for (uint8_t i = 0; i < instruction.operand_count; ++i) {
    const ZydisDecodedOperand& operand = operands[i];
    if (operand.type == ZYDIS_OPERAND_TYPE_MEMORY &&
        (operand.mem.base == ZYDIS_REGISTER_RIP || operand.mem.base == ZYDIS_REGISTER_EIP))
      out.rip_relative = true;
  }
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
    ZydisFormatterFormatInstruction(&formatter, &instruction, operands, instruction.operand_count_visible, buffer,
                                    sizeof buffer, 0, nullptr);
    out.text = buffer;
  }
  return out;
}

std::string HexBytes(const uint8_t* code, size_t count) {
  std::string text;
  char byte[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", code[i]);
    text += byte;
  }
  return text;
}

}  // namespace tamrisk::test
