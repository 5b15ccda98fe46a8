/*
 * Sorts vtable slots and imports into the lists of a CensusPlan without writing to any slot. Each
 * vtable passes the exclusions first, then its slots pass the entity check and the watch list. A
 * position in a list becomes a slot number through CensusPlan's helpers, so the order of the
 * pushes decides the numbering.
 */
#include "probes/census_plan.h"

#include <string_view>

#include "probes/census_exclusions.h"

namespace tamrisk {
namespace {

constexpr std::uint32_t kNotWatched = UINT32_MAX;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::uint32_t WatchPosition(const std::string& className, const std::vector<std::string>& watchClasses) {
  for (std::size_t i = 0; i < watchClasses.size(); ++i) {
    // The match is exact and case-sensitive, and the first of duplicate names wins.
    if (watchClasses[i] == className) return static_cast<std::uint32_t>(i);
  }
  return kNotWatched;
}

bool IsEntitySlot(std::uint32_t slot) {
  for (std::uint32_t bytes : kEntitySlotBytes) {
    // Vtable entries are 8 bytes wide, so slot 21 lies at byte 168 and matches; the 64-bit product
    // cannot wrap.
    if (8ull * slot == bytes) return true;
  }
  return false;
}

void PlanVtables(const VtableCatalogue& catalogue, const std::vector<std::string>& exclusions,
                 const std::vector<std::string>& watchClasses, CensusPlan& plan) {
  plan.vtables = static_cast<std::uint32_t>(catalogue.size());
  for (std::uint32_t r = 0; r < catalogue.size(); ++r) {
    const VtableRecord& record = catalogue[r];
    if (IsExcluded(record.className, exclusions)) {
      ++plan.excluded;
      continue;
    }
    // Only the vtable at offset 0 qualifies, because the reserved slot positions do not apply to a
    // class's other vtables.
    const bool entity = record.offset == 0 && IsOrDerivesFrom(record, kEntityInterface);
    const std::uint32_t watch = WatchPosition(record.className, watchClasses);
    for (std::uint32_t s = 0; s < record.slotCount; ++s) {
      // Tested before the watch list, so a watched entity class leaves these slots alone too: of
      // 50 slots, 47 are planned.
      if (entity && IsEntitySlot(s)) {
        ++plan.leftForRilmont;
      } else if (watch == kNotWatched) {
        plan.counted.push_back({r, s, 0});
      } else {
        plan.watched.push_back({r, s, watch});
      }
    }
  }
}

void PlanImports(const std::vector<ImportSlot>& imports, CensusPlan& plan) {
  for (const ImportSlot& import : imports) {
    const std::string_view name = import.function;
    if (EqualsIgnoringCase(import.module, "OPENGL32.dll")) {
      plan.imports.push_back({kCensusGl, import.function, import.slot});
    } else if (EqualsIgnoringCase(import.module, "SDL2.dll") && name.starts_with("SDL_GL_")) {
      plan.imports.push_back({kCensusSdl, import.function, import.slot});
    } else if (EqualsIgnoringCase(import.module, "glew32.dll")) {
      if (name.starts_with("__glew") || name.starts_with("__wglew")) {
        plan.imports.push_back({kCensusGlew, import.function, import.slot});
      } else if (name == "glewInit") {
        // Kept apart from the list: glewInit gets no slot number or counters, and alone it does
        // not give the census anything to instrument.
        plan.glewInitSlot = import.slot;
      }
    }
  }
}

}  // namespace

CensusPlan PlanCensus(const VtableCatalogue* catalogue, const std::vector<ImportSlot>* imports,
                      const std::vector<std::string>& exclusions, const std::vector<std::string>& watchClasses) {
  CensusPlan plan;
  if (catalogue != nullptr) PlanVtables(*catalogue, exclusions, watchClasses, plan);
  if (imports != nullptr) PlanImports(*imports, plan);
  return plan;
}

}  // namespace tamrisk
