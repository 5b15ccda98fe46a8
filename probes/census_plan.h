#pragma once
// What the census patches, worked out from the catalogue, the host's imports
// and the field watch's classes before anything is written. Slot numbers run
// through three groups: counted vtable slots (catalogue order, then slot
// order), imports and GLEW variables (import order), watched vtable slots
// (catalogue order).
#include <cstdint>
#include <string>
#include <vector>

#include "host/imports.h"
#include "host/rtti_catalogue.h"
#include "probes/census_slot.h"

namespace tamrisk {

struct PlannedVtableSlot {
  std::uint32_t record = 0;  // index into the catalogue
  std::uint32_t index = 0;   // slot number within the vtable
  std::uint32_t watchPosition = 0;  // watched slots only
};

struct PlannedImport {
  std::uint8_t kind = kCensusGl;
  std::string name;
  std::uint64_t slot = 0;  // the import address table entry (for GLEW: holds the variable's address)
};

struct CensusPlan {
  std::vector<PlannedVtableSlot> counted;
  std::vector<PlannedVtableSlot> watched;
  std::vector<PlannedImport> imports;
  std::uint64_t glewInitSlot = 0;  // 0: not imported
  std::uint32_t vtables = 0;
  std::uint32_t excluded = 0;
  std::uint32_t leftForRilmont = 0;

  std::uint32_t Vcalls() const { return static_cast<std::uint32_t>(counted.size()); }
  std::uint32_t Imports() const { return static_cast<std::uint32_t>(imports.size()); }
  std::uint32_t Watched() const { return static_cast<std::uint32_t>(watched.size()); }
  std::uint32_t SlotCount() const { return Vcalls() + Imports() + Watched(); }
  std::uint32_t ImportSlotNumber(std::uint32_t k) const { return Vcalls() + k; }
  std::uint32_t WatchedSlotNumber(std::uint32_t j) const { return Vcalls() + Imports() + j; }
  // Watched slots alone do not make a census.
  bool NothingToInstrument() const { return counted.empty() && imports.empty(); }
};

// The entity interface whose primary vtable keeps three slots to itself.
inline constexpr const char* kEntityInterface = "iLuxEntity";
// Byte offsets of those slots (21, 32 and 46).
inline constexpr std::uint32_t kEntitySlotBytes[] = {168, 256, 368};

// Null catalogue: virtual calls off; null imports: GL off. Watched classes that
// match an exclusion are left alone like any excluded class.
CensusPlan PlanCensus(const VtableCatalogue* catalogue, const std::vector<ImportSlot>* imports,
                      const std::vector<std::string>& exclusions, const std::vector<std::string>& watchClasses);

}  // namespace tamrisk
