#pragma once
// One entry of the census's slot table: a counted pointer as it was patched.
#include <cstdint>
#include <string>

namespace tamrisk {

enum CensusKind : std::uint8_t { kCensusVcall = 0, kCensusGl = 1, kCensusGlew = 2, kCensusSdl = 3 };

// "vcall", "gl", "glew", "sdl"; "?" for any other value.
const char* CensusKindName(std::uint8_t kind);

struct CensusSlot {
  std::uint8_t kind = kCensusVcall;
  std::uint32_t index = 0;    // vtable slot number (vcall), else 0
  std::int32_t offset = 0;    // the vtable's offset in the complete object (vcall), else 0
  std::uint64_t vtable = 0;   // vcall, else 0
  std::uint64_t target = 0;   // what the slot held when it was patched: where the thunk forwards
  std::string name;           // class name (vcall) or imported name
};

}  // namespace tamrisk
