/*
 * Finds virtual tables by scanning the readable part of ".rdata" for Microsoft RTTI structures. A
 * first pass marks the complete object locators, and a second looks for pointers to marked
 * locators and records the table behind each. The second pass depends on the marks, both to
 * recognise locators and to know that their type names are acceptable. Positions inside the
 * builder are RVAs, while slot values and locator pointers are absolute addresses. IsOrDerivesFrom
 * and FindVtable then query the finished catalogue by rendered name.
 */
#include "host/rtti_catalogue.h"

#include <optional>
#include <unordered_map>

#include "host/generated_thunks.h"
#include "host/image_bytes.h"
#include "host/type_name.h"

namespace tamrisk {
namespace {

constexpr std::uint64_t kLocatorSize = 24;
constexpr std::uint32_t kLocatorSignature = 1;
constexpr std::uint64_t kTypeNameOffset = 16;
constexpr std::uint64_t kMaxTypeNameLength = 511;  // the zero must come within 512 characters
constexpr std::uint32_t kMaxBases = 128;
constexpr std::uint32_t kMaxSlots = 1024;

// The accepted (stored) name of the type descriptor at rva, or none.
std::optional<std::string_view> AcceptedTypeName(const ImageBytes& bytes, std::uint32_t rva) {
  // Covers the 16 bytes ahead of the name and its first 4 characters; CString then looks for the
  // terminating zero within its limit.
  if (!bytes.Valid(rva, kTypeNameOffset + 4)) return std::nullopt;
  std::string_view name;
  if (!bytes.CString(rva + kTypeNameOffset, kMaxTypeNameLength, name)) return std::nullopt;
  if (!name.starts_with(".?A")) return std::nullopt;
  return name;
}

// Lives for a single build: it holds references to the image and the registry, so both must
// outlast it.
class CatalogueBuilder {
 public:
  CatalogueBuilder(const HostImage& image, const GeneratedThunkRegistry& thunks, std::uint64_t rdataBegin,
                   std::uint64_t rdataEnd)
      : image_(image), thunks_(thunks), bytes_(image), begin_(rdataBegin), end_(rdataEnd),
        locatorMarks_((rdataEnd - rdataBegin) / 4 + 1, false) {}

  VtableCatalogue Build() {
    MarkLocators();
    return ScanVtables();
  }

 private:
  // Pass 1: every 4-aligned complete object locator that names itself and a
  // valid type descriptor.
  void MarkLocators() {
    // Rounds up to the next multiple of 4, so a begin of 0x2001 starts at 0x2004. The loop bound
    // keeps all 24 locator bytes inside the range.
    for (std::uint64_t p = (begin_ + 3) & ~3ull; p + kLocatorSize <= end_; p += 4) {
      // The locator stores its own RVA at offset 20, which rules out nearly all words that merely
      // happen to equal 1.
      if (bytes_.U32(p) != kLocatorSignature || bytes_.U32(p + 20) != p) continue;
      if (!AcceptedTypeName(bytes_, bytes_.U32(p + 12))) continue;
      locatorMarks_[(p - begin_) / 4] = true;
    }
  }

  // The range test must come before the mark lookup, because rva comes from arbitrary data and
  // would otherwise index outside the vector.
  bool IsLocator(std::uint64_t rva) const {
    return rva >= begin_ && rva < end_ && (rva & 3) == 0 && locatorMarks_[(rva - begin_) / 4];
  }

  // Pass 2: every 8-aligned word that points at a locator precedes a vtable.
  VtableCatalogue ScanVtables() {
    VtableCatalogue catalogue;
    // The bound leaves room for the locator pointer and at least one 8-byte slot after it.
    for (std::uint64_t q = (begin_ + 7) & ~7ull; q + 16 <= end_; q += 8) {
      const std::uint64_t value = bytes_.U64(q);
      // The pointer is absolute: with base 0x140000000, the value 0x140002000 gives locator RVA
      // 0x2000. Values below the base are dropped before the subtraction can wrap.
      if (value < image_.base || value - image_.base >= image_.imageSize) continue;
      const std::uint64_t locator = value - image_.base;
      if (!IsLocator(locator)) continue;

      const std::uint32_t slots = CountSlots(q + 8);
      if (slots == 0) continue;
      VtableRecord record;
      record.vtable = image_.base + q + 8;
      record.slotCount = slots;
      record.offset = static_cast<std::int32_t>(bytes_.U32(locator + 4));
      // Dereferencing without a check relies on MarkLocators having accepted this same descriptor.
      record.className = RenderTypeName(*AcceptedTypeName(bytes_, bytes_.U32(locator + 12)));
      record.bases = BasesOf(bytes_.U32(locator + 16));
      catalogue.push_back(std::move(record));
    }
    return catalogue;
  }

  // Nothing stores a table's length, so counting stops at the first word that reaches no function,
  // at the end of the range or at 1024. Three good slots followed by a data pointer give 3.
  std::uint32_t CountSlots(std::uint64_t firstSlot) const {
    std::uint32_t count = 0;
    while (count < kMaxSlots && firstSlot + 8ull * (count + 1) <= end_ &&
           ReachesFunction(bytes_.U64(firstSlot + 8ull * count))) {
      ++count;
    }
    return count;
  }

  // A call through the slot reaches a function start: the slot's own value, or
  // the target of one of our thunks sitting in it.
  bool ReachesFunction(std::uint64_t value) const {
    return IsFunctionStart(image_, value) || IsFunctionStart(image_, thunks_.FinalTarget(value));
  }

  // Tables that share a hierarchy reuse one list, and empty results are cached too. References
  // into an unordered_map stay valid when later insertions rehash it.
  const std::vector<std::string>& BasesOf(std::uint32_t hierarchy) {
    auto [it, inserted] = baseLists_.try_emplace(hierarchy);
    if (inserted) it->second = ReadBases(hierarchy);
    return it->second;
  }

  std::vector<std::string> ReadBases(std::uint32_t hierarchy) const {
    std::vector<std::string> bases;
    if (!bytes_.Valid(hierarchy, 16)) return bases;
    const std::uint32_t count = bytes_.U32(hierarchy + 8);
    const std::uint32_t array = bytes_.U32(hierarchy + 12);
    // A count of 0 or 1 means no bases; one above 128 is taken as invalid and also gives an empty
    // list.
    if (count > kMaxBases || count <= 1 || !bytes_.Valid(array, 4ull * count)) return bases;
    // Entry 0 is the class itself.
    for (std::uint32_t i = 1; i < count; ++i) {
      const std::uint32_t descriptor = bytes_.U32(array + 4ull * i);
      // An unreadable or unaccepted entry is skipped alone, so the remaining bases are still
      // listed.
      if (!bytes_.Valid(descriptor, 4)) continue;
      if (const auto name = AcceptedTypeName(bytes_, bytes_.U32(descriptor))) bases.push_back(RenderTypeName(*name));
    }
    return bases;
  }

  const HostImage& image_;
  const GeneratedThunkRegistry& thunks_;
  ImageBytes bytes_;
  std::uint64_t begin_;  // RVA range of ".rdata" that can be read
  std::uint64_t end_;
  std::vector<bool> locatorMarks_;  // one mark per 4-byte position in ".rdata"
  std::unordered_map<std::uint32_t, std::vector<std::string>> baseLists_;
};

}  // namespace

VtableCatalogue BuildVtableCatalogue(const HostImage& image) { return BuildVtableCatalogue(image, GeneratedThunks()); }

VtableCatalogue BuildVtableCatalogue(const HostImage& image, const GeneratedThunkRegistry& thunks) {
  const SectionInfo* rdata = FindSection(image, ".rdata");
  if (rdata == nullptr || image.bytes == nullptr) return {};
  const std::uint64_t begin = rdata->start - image.base;
  if (begin >= image.readableSize) return {};
  // Uses the smaller of the section size and what is readable: begin 0x2000, size 0x1000 and
  // readable size 0x2800 give end 0x2800. The check above keeps the subtraction from wrapping.
  const std::uint64_t end = begin + std::min(rdata->size, image.readableSize - begin);
  return CatalogueBuilder(image, thunks, begin, end).Build();
}

// Names must match the rendered form exactly, scopes included.
bool IsOrDerivesFrom(const VtableRecord& record, std::string_view className) {
  if (record.className == className) return true;
  for (const std::string& base : record.bases) {
    if (base == className) return true;
  }
  return false;
}

const VtableRecord* FindVtable(const VtableCatalogue& catalogue, std::string_view className, std::int32_t offset) {
  for (const VtableRecord& record : catalogue) {
    if (record.offset == offset && record.className == className) return &record;
  }
  return nullptr;
}

}  // namespace tamrisk
