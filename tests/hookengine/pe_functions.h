#pragma once
// Reads a PE32+ file from disk and lists its functions from the exception
// directory (.pdata), so tests can decode real compiler output.
#include <cstdint>
#include <string>
#include <vector>

namespace tamrisk::test {

struct PeFunction {
  uint32_t begin_rva;
  uint32_t end_rva;
};

struct PeImage {
  std::vector<uint8_t> file;
  std::vector<PeFunction> functions;
  // Bytes at an RVA inside a section's raw data, with how many follow; nullptr if none.
  const uint8_t* At(uint32_t rva, size_t* available) const;

  struct Section {
    uint32_t rva, virtual_size, raw_offset, raw_size;
  };
  std::vector<Section> sections;
};

// Empty functions when the file is missing or not a PE32+ image with .pdata.
PeImage LoadPeImage(const std::string& path);

}  // namespace tamrisk::test
