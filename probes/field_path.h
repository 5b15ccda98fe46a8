#pragma once
// One watched field of a class: a chain of up to four pointers to follow from
// the object, then the field's offset and size, written like "+0x58>+0x20".
#include <cstdint>
#include <string>
#include <string_view>

#include "probes/field_memory.h"

namespace tamrisk {

constexpr int kMaxFieldHops = 4;
constexpr int32_t kMaxFieldSize = 64;
// Pointers below this never lead to an object.
constexpr uint64_t kLowestObjectAddress = 0x10000;
// The compare value of a path that could not be read.
constexpr uint64_t kUnreadableFieldValue = 0x8000000000000001ull;

struct FieldPath {
  int32_t offsets[kMaxFieldHops] = {};  // pointers to follow, in order
  int32_t hops = 0;
  int32_t fieldOffset = 0;
  int32_t size = kMaxFieldSize;  // 1 to 64
  int32_t bufferOffset = 0;      // where the bytes lie in an object's lag buffer
  std::string text;              // as written in the paths file
};

// 1 to 5 segments of "+" or "-" and a hexadecimal number ("0x" optional), at
// least 4 characters each, joined by ">"; no "[" anywhere. Fills offsets,
// hops, field offset and text; false on any error, a number beyond 32 bits included.
bool ParseFieldPath(std::string_view text, FieldPath& path);

// A size from the paths file: 1 to 64 is kept, anything else becomes 64.
int32_t FieldSizeFrom(int64_t size);

// The field's address in host memory after following the hops; 0 when a hop
// cannot be read or leads below the lowest object address.
uint64_t FieldAddress(const HostMemory& memory, uint64_t object, const FieldPath& path);

// What compare mode keeps of a field: up to 8 bytes zero-extended, a longer
// field's FNV-1a hash; kUnreadableFieldValue when the path cannot be read.
uint64_t ReadFieldValue(const HostMemory& memory, uint64_t object, const FieldPath& path);

// 64-bit FNV-1a.
uint64_t Fnv1a64(const uint8_t* bytes, size_t count);

}  // namespace tamrisk
