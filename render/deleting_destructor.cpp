#include "render/deleting_destructor.h"

#include <cstring>

namespace tamrisk {
namespace {

// Reads the longest prefix of [address, address + wanted) that the reader
// allows; returns its length (0 when not even one byte is readable). Readable
// memory is taken to be a prefix (it ends at a page boundary), so a binary
// search over the length finds it in a few reads.
size_t ReadPrefix(uint64_t address, size_t wanted, uint8_t* out, CodeReader read, void* context) {
  if (read(address, out, wanted, context)) return wanted;
  size_t readable = 0;         // known readable
  size_t unreadable = wanted;  // known not
  while (unreadable - readable > 1) {
    const size_t middle = readable + (unreadable - readable) / 2;
    if (read(address, out, middle, context))
      readable = middle;
    else
      unreadable = middle;
  }
  // The last successful read may not have been the last read made.
  if (readable > 0 && !read(address, out, readable, context)) return 0;
  return readable;
}

int32_t Rel32At(const uint8_t* bytes) {
  int32_t value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

// The end of the jump (offset of the byte after it) when bytes start with an
// adjustor thunk, else 0.
size_t AdjustorThunkJumpEnd(const uint8_t* bytes, size_t length) {
  struct Form {
    uint8_t opcode;  // 83: sub rcx, imm8; 81: sub rcx, imm32
    size_t immediateBytes;
  };
  static constexpr Form kForms[] = {{0x83, 1}, {0x81, 4}};
  for (const Form& form : kForms) {
    const size_t jump = 3 + form.immediateBytes;
    const size_t end = jump + 5;
    if (length >= end && bytes[0] == 0x48 && bytes[1] == form.opcode && bytes[2] == 0xE9 && bytes[jump] == 0xE9)
      return end;
  }
  return 0;
}

bool HasEdxFlagUse(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (i + 2 < length && bytes[i] == 0xF6 && bytes[i + 1] == 0xC2 && bytes[i + 2] == 0x01) return true;
    if (i + 1 < length && bytes[i] == 0x8B) {
      const uint8_t modrm = bytes[i + 1];
      if ((modrm & 0xC7) == 0xC2 && modrm != 0xD2) return true;
    }
  }
  return false;
}

}  // namespace

bool IsDeletingDestructor(uint64_t code, CodeReader read, void* context) {
  uint8_t bytes[kDestructorScanBytes];
  size_t length = ReadPrefix(code, sizeof bytes, bytes, read, context);
  if (const size_t jumpEnd = AdjustorThunkJumpEnd(bytes, length)) {
    const uint64_t target = code + jumpEnd + static_cast<uint64_t>(static_cast<int64_t>(Rel32At(bytes + jumpEnd - 4)));
    length = ReadPrefix(target, sizeof bytes, bytes, read, context);
  }
  return HasEdxFlagUse(bytes, length);
}

}  // namespace tamrisk
