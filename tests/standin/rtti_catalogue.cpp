/*
 * Lists an image's vtables by scanning .rdata twice. The first pass, in steps of 4 bytes, collects
 * locators keyed by their RVA; the second, in steps of 8, takes a pointer to one of them as the
 * word just before a vtable. Slots are then counted until a value falls outside .text. Results
 * come in address order, and there are none if either section is missing.
 */
#include "tests/standin/rtti_catalogue.h"

#include <map>

namespace standin_test {
namespace {

struct Locator {
  std::int32_t offset;
  std::uint32_t typeRva;
  std::uint32_t hierarchyRva;
};

// The name follows two 8-byte pointers in the type descriptor, hence the 16.
std::string TypeName(const PeFile& pe, std::uint32_t typeRva) { return pe.ReadString(typeRva + 16); }

std::vector<std::string> Bases(const PeFile& pe, std::uint32_t hierarchyRva) {
  std::vector<std::string> out;
  const auto count = pe.ReadU32(hierarchyRva + 8), array = pe.ReadU32(hierarchyRva + 12);
  // The cap keeps a garbage count from driving a long walk.
  if (!count || !array || *count > 128) return out;
  // Entry 0 describes the class itself, so bases start at 1.
  for (std::uint32_t i = 1; i < *count; ++i) {
    const auto descriptor = pe.ReadU32(*array + 4 * i);
    const auto type = descriptor ? pe.ReadU32(*descriptor) : std::nullopt;
    if (type) out.push_back(TypeName(pe, *type));
  }
  return out;
}

}  // namespace

std::vector<FoundVtable> FindVtables(const PeFile& pe) {
  std::vector<FoundVtable> out;
  const PeSection* rdata = pe.Find(".rdata");
  const PeSection* text = pe.Find(".text");
  if (!rdata || !text) return out;
  const std::vector<std::uint8_t> bytes = pe.Read(rdata->rva, rdata->virtualSize);
  auto u32 = [&](size_t at) { return *reinterpret_cast<const std::uint32_t*>(bytes.data() + at); };
  auto u64 = [&](size_t at) { return *reinterpret_cast<const std::uint64_t*>(bytes.data() + at); };

  std::map<std::uint32_t, Locator> locators;
  for (size_t p = 0; p + 24 <= bytes.size(); p += 4) {
    // The signature 1, the locator's own RVA at +20 and a type name starting with ".?A" must all
    // agree, as a lone 1 is common in data.
    if (u32(p) == 1 && u32(p + 20) == rdata->rva + p && TypeName(pe, u32(p + 12)).rfind(".?A", 0) == 0)
      locators[rdata->rva + static_cast<std::uint32_t>(p)] = {static_cast<std::int32_t>(u32(p + 4)), u32(p + 12), u32(p + 16)};
  }
  for (size_t q = 0; q + 16 <= bytes.size(); q += 8) {
    const std::uint64_t value = u64(q);
    // The range check comes first because the RVA is then cut to 32 bits, where an unrelated large
    // value could pass for a locator.
    if (value < pe.imageBase || value - pe.imageBase >= pe.imageSize) continue;
    const auto locator = locators.find(static_cast<std::uint32_t>(value - pe.imageBase));
    if (locator == locators.end()) continue;
    FoundVtable found;
    found.typeName = TypeName(pe, locator->second.typeRva);
    found.offset = locator->second.offset;
    found.rva = rdata->rva + static_cast<std::uint32_t>(q + 8);
    found.bases = Bases(pe, locator->second.hierarchyRva);
    found.attributes = pe.ReadU32(locator->second.hierarchyRva + 4).value_or(0);
    for (size_t slot = q + 8; slot + 8 <= bytes.size(); slot += 8) {
      const std::uint64_t target = u64(slot);
      if (target < pe.imageBase || pe.SectionAt(static_cast<std::uint32_t>(target - pe.imageBase)) != text) break;
      ++found.slotCount;
    }
    out.push_back(found);
  }
  return out;
}

}  // namespace standin_test
