#pragma once
// Writes generated x64 code into a buffer that will run at a known address:
// rel32 operands are resolved against the end of their instruction, and an
// operand that does not fit in 32 bits marks the code as unusable.
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace tamrisk {

class CodeWriter {
 public:
  CodeWriter(std::uint8_t* out, std::uint64_t address) : out_(out), address_(address) {}

  void Bytes(std::initializer_list<std::uint8_t> bytes) {
    for (std::uint8_t byte : bytes) out_[length_++] = byte;
  }

  void U32(std::uint32_t value) {
    std::memcpy(out_ + length_, &value, 4);
    length_ += 4;
  }

  // A signed 32-bit immediate.
  void Imm32(std::int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) fits_ = false;
    U32(static_cast<std::uint32_t>(value));
  }

  // opcode bytes, then a rel32 to target; trailing bytes follow the operand.
  void Rel32(std::initializer_list<std::uint8_t> opcode, std::uint64_t target,
             std::initializer_list<std::uint8_t> trailing = {}) {
    Bytes(opcode);
    const std::uint64_t end = address_ + length_ + 4 + trailing.size();
    Imm32(static_cast<std::int64_t>(target - end));
    Bytes(trailing);
  }

  std::uint64_t length() const { return length_; }
  bool fits() const { return fits_; }

 private:
  std::uint8_t* out_;
  std::uint64_t address_;
  std::uint64_t length_ = 0;
  bool fits_ = true;
};

}  // namespace tamrisk
