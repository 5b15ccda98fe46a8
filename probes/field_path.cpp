/*
 * Turns a written path into offsets, and follows those offsets through host memory to a field.
 * ParseFieldPath checks the text once; FieldAddress then walks the hops on every use, and
 * ReadFieldValue reduces the bytes found there to one 64-bit value for comparison. Failures travel
 * as false, address 0 or kUnreadableFieldValue, without exceptions for bad memory.
 */
#include "probes/field_path.h"

#include <cstring>

namespace tamrisk {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" or "-", then hex digits with an optional "0x"; the whole at least 4 characters.
bool ParseSegment(std::string_view segment, int32_t& value) {
  // The minimum counts the sign: "+58" is refused, "+058" and "+0x8" are accepted.
  if (segment.size() < 4 || (segment[0] != '+' && segment[0] != '-')) return false;
  const bool negative = segment[0] == '-';
  std::string_view digits = segment.substr(1);
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.remove_prefix(2);
  if (digits.empty()) return false;
  // The magnitude of INT32_MIN is the largest a negative offset may have.
  const uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  uint64_t magnitude = 0;
  for (char c : digits) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    magnitude = magnitude * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so magnitude stays far below 2^64 however many digits follow, and
    // leading zeros do no harm.
    if (magnitude > limit) return false;
  }
  // Negated in unsigned arithmetic, because -2^31 has no positive int32_t counterpart to negate.
  value = negative ? static_cast<int32_t>(0 - magnitude) : static_cast<int32_t>(magnitude);
  return true;
}

}  // namespace

bool ParseFieldPath(std::string_view text, FieldPath& path) {
  if (text.find('[') != std::string_view::npos) return false;
  int32_t values[kMaxFieldHops + 1];
  int count = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find('>', start);
    const std::string_view segment = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    // The count is tested first, so a sixth segment is refused before values[5] could be written.
    if (count == kMaxFieldHops + 1 || !ParseSegment(segment, values[count])) return false;
    ++count;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  // The last segment is the field offset, not a hop: "+0x58>+0x20" gives one hop of 0x58 and a
  // field offset of 0x20.
  path.hops = count - 1;
  for (int i = 0; i < kMaxFieldHops; ++i) path.offsets[i] = i < path.hops ? values[i] : 0;
  path.fieldOffset = values[count - 1];
  path.text = std::string(text);
  return true;
}

int32_t FieldSizeFrom(int64_t size) { return size >= 1 && size <= kMaxFieldSize ? static_cast<int32_t>(size) : 64; }

uint64_t FieldAddress(const HostMemory& memory, uint64_t object, const FieldPath& path) {
  uint64_t address = object;
  for (int i = 0; i < path.hops; ++i) {
    uint64_t next = 0;
    // Offsets are sign-extended to 64 bits, so adding a negative one wraps around to a
    // subtraction.
    if (!memory.ReadValue(address + static_cast<uint64_t>(static_cast<int64_t>(path.offsets[i])), next) ||
        next < kLowestObjectAddress)
      return 0;
    address = next;
  }
  // With no hops this is the object plus the field offset, and nothing has been read yet.
  return address + static_cast<uint64_t>(static_cast<int64_t>(path.fieldOffset));
}

uint64_t ReadFieldValue(const HostMemory& memory, uint64_t object, const FieldPath& path) {
  const uint64_t address = FieldAddress(memory, object, path);
  uint8_t bytes[kMaxFieldSize] = {};
  const size_t size = static_cast<size_t>(path.size);
  // The size is checked against the local buffer before the read, as path.size is a plain field
  // that callers set.
  if (address == 0 || size == 0 || size > sizeof bytes || !memory.Read(address, bytes, size))
    return kUnreadableFieldValue;
  if (size > 8) return Fnv1a64(bytes, size);
  uint64_t value = 0;
  // Lowest address first: the bytes 34 12 become 0x1234.
  for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < count; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001B3ull;
  }
  return hash;
}

}  // namespace tamrisk
