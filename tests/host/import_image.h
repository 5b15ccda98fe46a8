#pragma once
// A PE32+ image with an import directory in ".idata": descriptors first, then
// the lookup and address tables and the names. The address tables hold the
// hint/name RVAs, as in an image that is not bound yet.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/host/image_builder.h"

namespace tamrisk::test_images {

constexpr std::uint64_t kOrdinalImport = 1ull << 63;

class ImportImage {
 public:
  ImportImage() { idata_ = pe_.AddSection(".idata", 0x2000, kReadOnlyData); next_ = idata_ + 0x200; }

  struct Entry {
    std::string name;  // empty: by ordinal
    std::uint16_t ordinal = 0;
  };

  // Returns the RVA of the module's address table.
  std::uint32_t AddModule(std::string_view module, const std::vector<Entry>& entries, bool separateLookup = true) {
    const std::uint32_t descriptor = idata_ + 20 * modules_++;
    const std::uint32_t name = Take(static_cast<std::uint32_t>(module.size()) + 1);
    pe_.PutText(name, module);
    const std::uint32_t tableBytes = 8 * static_cast<std::uint32_t>(entries.size() + 1);
    const std::uint32_t lookup = Take(tableBytes);
    const std::uint32_t address = Take(tableBytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::uint64_t value = kOrdinalImport | entries[i].ordinal;
      if (!entries[i].name.empty()) {
        const std::uint32_t hint = Take(2 + static_cast<std::uint32_t>(entries[i].name.size()) + 1);
        pe_.Put16(hint, 7);
        pe_.PutText(hint + 2, entries[i].name);
        value = hint;
      }
      pe_.Put64(lookup + 8 * i, value);
      pe_.Put64(address + 8 * i, value);
    }
    pe_.Put32(descriptor, separateLookup ? lookup : 0);
    pe_.Put32(descriptor + 12, name);
    pe_.Put32(descriptor + 16, address);
    pe_.SetDirectory(1, idata_, 20 * (modules_ + 1));
    return address;
  }

  ImageBuilder& pe() { return pe_; }
  std::uint32_t idata() const { return idata_; }

 private:
  std::uint32_t Take(std::uint32_t size) {
    const std::uint32_t at = (next_ + 7) & ~7u;
    next_ = at + size;
    return at;
  }
  ImageBuilder pe_;
  std::uint32_t idata_;
  std::uint32_t next_;
  std::uint32_t modules_ = 0;
};

}  // namespace tamrisk::test_images
