#pragma once
// Microsoft-format run-time type information (x64, RVA-based) written into an
// in-memory image: type descriptors, class hierarchies, complete object
// locators and the vtables that point at them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/host/image_builder.h"

namespace tamrisk::test_images {

class RttiImageBuilder {
 public:
  explicit RttiImageBuilder(std::uint32_t rdataSize = 0x8000, std::uint32_t textSize = 0x2000);

  ImageBuilder& pe() { return pe_; }
  std::uint32_t rdataRva() const { return rdataRva_; }
  std::uint32_t rdataSize() const { return rdataSize_; }
  std::uint32_t textRva() const { return textRva_; }

  // Address of the i-th 16-byte function cell in ".text".
  std::uint64_t Function(std::uint32_t i) const { return kTestLoadAddress + textRva_ + 16ull * i; }

  // Bump allocation in ".rdata"; returns the RVA.
  std::uint32_t Allocate(std::uint32_t size, std::uint32_t alignment);

  std::uint32_t TypeDescriptor(std::string_view storedName);
  // typeDescriptors[0] is the class itself, then its bases.
  std::uint32_t Hierarchy(const std::vector<std::uint32_t>& typeDescriptors);
  std::uint32_t Locator(std::uint32_t typeDescriptor, std::uint32_t hierarchy, std::int32_t offset);
  // The locator pointer and slotCount slots pointing at distinct functions; the
  // address of slot 0.
  std::uint64_t Vtable(std::uint32_t locator, std::uint32_t slotCount);

  // A class with its bases (stored names) and one vtable per offset.
  struct ClassVtables {
    std::uint32_t typeDescriptor;
    std::uint32_t hierarchy;
    std::vector<std::uint64_t> vtables;
  };
  ClassVtables AddClass(std::string_view storedName, const std::vector<std::string>& baseStoredNames,
                        std::uint32_t slotCount, const std::vector<std::int32_t>& offsets = {0});

  std::vector<std::uint8_t> Build() const { return pe_.Build(); }

 private:
  ImageBuilder pe_;
  std::uint32_t textRva_;
  std::uint32_t rdataRva_;
  std::uint32_t rdataSize_;
  std::uint32_t used_ = 0;
  std::uint32_t nextFunction_ = 0;
  std::uint32_t textCells_;
};

}  // namespace tamrisk::test_images
