/*
 * Walks the import directory of a loaded PE32+ image and lists its by-name imports with the
 * addresses of their table slots. ListImports steps through the module descriptors,
 * ListDescriptorImports through one module's entries, and FindImport searches the finished list.
 * Offsets taken from the image are range-checked before use, so a bad one ends a walk or skips an
 * entry.
 */
#include "host/imports.h"

#include "host/image_bytes.h"
#include "host/pe_headers.h"

namespace tamrisk {
namespace {
constexpr std::uint32_t kImportDirectory = 1;
constexpr std::uint64_t kDescriptorSize = 20;
constexpr std::uint64_t kOrdinalFlag = 1ull << 63;
constexpr std::uint64_t kMaxNameLength = 4096;

// Folds only A to Z, so the result does not depend on the locale.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Walks two parallel tables with one index: the lookup table gives the name, the address table the
// slot. Entry 3 is read at lookupTable + 24 and its slot lies at addressTable + 24. The caller has
// checked that the whole descriptor is readable.
void ListDescriptorImports(const HostImage& image, const ImageBytes& bytes, std::uint64_t descriptor,
                           std::string_view module, std::vector<ImportSlot>& imports) {
  const std::uint32_t lookupFirst = bytes.U32(descriptor);
  const std::uint32_t addressTable = bytes.U32(descriptor + 16);
  const std::uint64_t lookupTable = lookupFirst != 0 ? lookupFirst : addressTable;
  for (std::uint64_t i = 0;; ++i) {
    const std::uint64_t lookup = lookupTable + 8 * i;
    const std::uint64_t slot = addressTable + 8 * i;
    // Ends the walk at the end of the image when no zero entry closes the table.
    if (!bytes.Contains(lookup, 8)) break;
    const std::uint64_t entry = bytes.U64(lookup);
    if (entry == 0) break;
    if ((entry & kOrdinalFlag) != 0) continue;
    // The name follows a 2-byte hint, hence entry + 2 below.
    std::string_view function;
    // A bound table (no separate lookup table) holds addresses, which fail here.
    if (entry >= bytes.size() || !bytes.CString(entry + 2, kMaxNameLength, function)) continue;
    if (!bytes.Contains(slot, 8)) continue;
    imports.push_back(ImportSlot{std::string(module), std::string(function), image.base + slot});
  }
}
}  // namespace

std::vector<ImportSlot> ListImports(const HostImage& image) {
  std::vector<ImportSlot> imports;
  const ImageBytes bytes(image);
  const std::optional<PeHeaders> headers = ReadPeHeaders(bytes);
  // Directory 1 exists only when the header declares at least two directories.
  if (!headers || headers->directoryCount <= kImportDirectory) return imports;
  const std::optional<DataDirectory> directory = ReadDataDirectory(bytes, *headers, kImportDirectory);
  if (!directory || directory->rva == 0) return imports;

  for (std::uint64_t descriptor = directory->rva; bytes.Contains(descriptor, kDescriptorSize);
       descriptor += kDescriptorSize) {
    const std::uint32_t nameRva = bytes.U32(descriptor + 12);
    // A zero name ends the descriptor list, whereas an unreadable name only skips its own
    // descriptor.
    if (nameRva == 0) break;
    std::string_view module;
    if (!bytes.CString(nameRva, kMaxNameLength, module)) continue;
    ListDescriptorImports(image, bytes, descriptor, module, imports);
  }
  return imports;
}

// The result points into imports, so it is valid only while that vector lives unchanged.
const ImportSlot* FindImport(const std::vector<ImportSlot>& imports, std::string_view module,
                             std::string_view function) {
  for (const ImportSlot& import : imports) {
    if (import.function == function && EqualsIgnoringAsciiCase(import.module, module)) return &import;
  }
  return nullptr;
}

}  // namespace tamrisk
