#pragma once
// An independent decoder (Zydis) that the tests hold our decoder against.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tamrisk::test {

struct ReferenceInstruction {
  bool ok = false;
  const char* refusal = "";  // why Zydis refuses the bytes, when it does
  uint8_t length = 0;
  bool rip_relative = false;
  uint8_t disp_offset = 0;
  uint8_t disp_size = 0;  // bytes
  bool relative_branch = false;
  uint8_t rel_offset = 0;
  uint8_t rel_size = 0;  // bytes
  std::string text;      // Intel syntax, for failure messages
};

ReferenceInstruction DecodeWithZydis(const uint8_t* code, size_t available, bool with_text = false);

std::string HexBytes(const uint8_t* code, size_t count);

}  // namespace tamrisk::test
