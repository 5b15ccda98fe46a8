#pragma once
// The vtables of an image with Microsoft-format run-time type information,
// found the way a tool without symbols finds them: locators that name their
// own RVA, then pointers to those locators that precede a run of code
// addresses.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/standin/pe_file.h"

namespace standin_test {

struct FoundVtable {
  std::string typeName;             // as stored, ".?AV...@@"
  std::int32_t offset = 0;          // of the sub-object that uses it
  std::uint32_t rva = 0;            // of slot 0
  std::uint32_t slotCount = 0;      // leading slots that point into .text
  std::vector<std::string> bases;   // stored names, the class itself excluded
  std::uint32_t attributes = 0;     // of the class hierarchy descriptor
};

std::vector<FoundVtable> FindVtables(const PeFile& pe);

}  // namespace standin_test
