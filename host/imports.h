#pragma once
// The host's by-name imports and the wrapping of one import address table slot.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_image.h"

namespace tamrisk {

struct ImportSlot {
  std::string module;    // the descriptor's module name as stored, e.g. "SDL2.dll"
  std::string function;  // the imported name, without the hint
  std::uint64_t slot = 0;  // address of the import address table entry the host calls through
};

// In descriptor and table order; empty when the headers are invalid or there
// is no import directory. Ordinal imports are not listed.
std::vector<ImportSlot> ListImports(const HostImage& image);

// First import whose module equals module ignoring ASCII case and whose
// function equals function exactly; null when none.
const ImportSlot* FindImport(const std::vector<ImportSlot>& imports, std::string_view module,
                             std::string_view function);

#if defined(_WIN32)
// Stores the slot's current value in *original (before writing, so the caller
// has it even when the write fails), then writes replacement. False, with
// *original untouched, when no such import exists.
bool WrapImport(const HostImage& image, std::string_view module, std::string_view function, const void* replacement,
                void** original);
#endif

}  // namespace tamrisk
