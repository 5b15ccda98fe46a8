#pragma once
// The catalogue of the host's virtual tables that carry Microsoft run-time type
// information: class name, base classes and slot count of every vtable in
// ".rdata". Built on demand by each user; reads only inside the image.
// A slot that one of our generated thunks took over counts as the function the
// thunk forwards to, so patching a vtable never hides it from later users.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_image.h"

namespace tamrisk {

struct VtableRecord {
  std::uint64_t vtable = 0;     // address of slot 0
  std::uint32_t slotCount = 0;  // leading slots that are function starts, 1 to 1024
  std::int32_t offset = 0;      // sub-object offset in the complete object; 0 for the primary vtable
  std::string className;        // rendered, e.g. "hpl::cScene"
  std::vector<std::string> bases;  // rendered base names in hierarchy order, without the class itself

  bool operator==(const VtableRecord&) const = default;
};

// In ascending vtable address.
using VtableCatalogue = std::vector<VtableRecord>;

class GeneratedThunkRegistry;

// Looks through the thunks of the process's registry.
VtableCatalogue BuildVtableCatalogue(const HostImage& image);
VtableCatalogue BuildVtableCatalogue(const HostImage& image, const GeneratedThunkRegistry& thunks);

bool IsOrDerivesFrom(const VtableRecord& record, std::string_view className);

// First record with exactly this class name and sub-object offset; null when none.
const VtableRecord* FindVtable(const VtableCatalogue& catalogue, std::string_view className, std::int32_t offset);

}  // namespace tamrisk
