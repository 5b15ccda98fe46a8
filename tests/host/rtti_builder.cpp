/*
 * Writes Microsoft-style class records and vtables into the .rdata section of a synthetic image,
 * with vtable slots pointing at 16-byte cells in .text. The pieces refer to each other by RVA, so
 * each is written before the one that names it: type descriptors, hierarchy, locator, vtable.
 * AddClass runs that sequence, while a test can call the steps singly to place or damage one
 * piece. Space comes from one offset that only moves forward, and a counter that runs on across
 * vtables hands out the function cells.
 */
#include "tests/host/rtti_builder.h"

#include <stdexcept>

namespace tamrisk::test_images {

RttiImageBuilder::RttiImageBuilder(std::uint32_t rdataSize, std::uint32_t textSize)
    : rdataSize_(rdataSize), textCells_(textSize / 16) {
  textRva_ = pe_.AddSection(".text", textSize, kCodeSection);
  rdataRva_ = pe_.AddSection(".rdata", rdataSize, kReadOnlyData);
}

std::uint32_t RttiImageBuilder::Allocate(std::uint32_t size, std::uint32_t alignment) {
  // The mask needs a power of two as alignment. With used_ at 33 and alignment 4, (33 + 3) & ~3
  // gives 36.
  used_ = (used_ + alignment - 1) & ~(alignment - 1);
  if (used_ + size > rdataSize_) throw std::length_error("synthetic .rdata is full");
  const std::uint32_t rva = rdataRva_ + used_;
  used_ += size;
  return rva;
}

std::uint32_t RttiImageBuilder::TypeDescriptor(std::string_view storedName) {
  // The name starts after a 16-byte header, and the extra 1 reserves a byte for its closing zero.
  const std::uint32_t rva = Allocate(16 + static_cast<std::uint32_t>(storedName.size()) + 1, 8);
  pe_.Put64(rva, kTestLoadAddress + textRva_);  // type_info's vtable: any pointer
  pe_.PutText(rva + 16, storedName);
  return rva;
}

std::uint32_t RttiImageBuilder::Hierarchy(const std::vector<std::uint32_t>& typeDescriptors) {
  const auto count = static_cast<std::uint32_t>(typeDescriptors.size());
  const std::uint32_t hierarchy = Allocate(16, 4);
  const std::uint32_t array = Allocate(4 * count + 4, 4);
  pe_.Put32(hierarchy + 8, count);
  pe_.Put32(hierarchy + 12, array);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t descriptor = Allocate(28, 4);  // type, contained bases, PMD(12), attributes, hierarchy
    pe_.Put32(descriptor, typeDescriptors[i]);
    pe_.Put32(descriptor + 24, hierarchy);
    pe_.Put32(array + 4 * i, descriptor);
  }
  return hierarchy;
}

std::uint32_t RttiImageBuilder::Locator(std::uint32_t typeDescriptor, std::uint32_t hierarchy, std::int32_t offset) {
  const std::uint32_t rva = Allocate(24, 4);
  pe_.Put32(rva, 1);
  pe_.Put32(rva + 4, static_cast<std::uint32_t>(offset));
  pe_.Put32(rva + 12, typeDescriptor);
  pe_.Put32(rva + 16, hierarchy);
  // The locator holds its own RVA, so a reader can compare it with the place where it was found.
  pe_.Put32(rva + 20, rva);
  return rva;
}

std::uint64_t RttiImageBuilder::Vtable(std::uint32_t locator, std::uint32_t slotCount) {
  const std::uint32_t rva = Allocate(8 + 8 * slotCount, 8);
  pe_.Put64(rva, kTestLoadAddress + locator);
  for (std::uint32_t i = 0; i < slotCount; ++i) {
    // The modulo goes back to cell 0 when .text is used up, so functions stay distinct for
    // textCells_ slots, 512 with the default 0x2000 bytes.
    pe_.Put64(rva + 8 + 8 * i, Function(nextFunction_ % textCells_));
    ++nextFunction_;
  }
  return kTestLoadAddress + rva + 8;
}

RttiImageBuilder::ClassVtables RttiImageBuilder::AddClass(std::string_view storedName,
                                                          const std::vector<std::string>& baseStoredNames,
                                                          std::uint32_t slotCount,
                                                          const std::vector<std::int32_t>& offsets) {
  ClassVtables result;
  result.typeDescriptor = TypeDescriptor(storedName);
  std::vector<std::uint32_t> types{result.typeDescriptor};
  for (const std::string& base : baseStoredNames) types.push_back(TypeDescriptor(base));
  result.hierarchy = Hierarchy(types);
  for (std::int32_t offset : offsets) {
    result.vtables.push_back(Vtable(Locator(result.typeDescriptor, result.hierarchy, offset), slotCount));
  }
  return result;
}

}  // namespace tamrisk::test_images
