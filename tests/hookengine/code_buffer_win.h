#pragma once
// Generated machine code for hook tests: one execute-read-write block with
// code placed at 64-byte steps and data words near it (rip-relative reach).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace tamrisk::test {

class CodeBuffer {
 public:
  CodeBuffer() {
    base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE));
    if (base_ != nullptr) std::memset(base_, 0xCC, kSize);
  }
  ~CodeBuffer() = default;  // hooks are never removed, so their targets stay mapped
  CodeBuffer(const CodeBuffer&) = delete;
  CodeBuffer& operator=(const CodeBuffer&) = delete;

  bool ok() const { return base_ != nullptr; }

  // Reserves a 64-byte-aligned place for code; write it with Write.
  uint8_t* Code() {
    uint8_t* at = base_ + next_code_;
    next_code_ += 64;
    return at;
  }
  // A zeroed 8-byte data word in the upper half of the block.
  uint8_t* Data() {
    uint8_t* at = base_ + kSize / 2 + next_data_;
    next_data_ += 8;
    std::memset(at, 0, 8);
    return at;
  }
  static void Write(uint8_t* at, const std::vector<uint8_t>& bytes) {
    std::memcpy(at, bytes.data(), bytes.size());
    FlushInstructionCache(GetCurrentProcess(), at, bytes.size());
  }

 private:
  static constexpr size_t kSize = 64 * 1024;
  uint8_t* base_ = nullptr;
  size_t next_code_ = 0;
  size_t next_data_ = 0;
};

// Little-endian bytes of a value, to splice into encodings.
template <typename T>
std::vector<uint8_t> Le(T value) {
  std::vector<uint8_t> out(sizeof(T));
  std::memcpy(out.data(), &value, sizeof(T));
  return out;
}

// rel32 from the end of an instruction (at + length) to `to`.
inline std::vector<uint8_t> Rel32(const uint8_t* at, size_t length, const void* to) {
  return Le(static_cast<int32_t>(reinterpret_cast<intptr_t>(to) - reinterpret_cast<intptr_t>(at + length)));
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace tamrisk::test
