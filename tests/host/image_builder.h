#pragma once
// PE32+ images built in memory, laid out as loaded, for tests and benchmarks.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_image.h"

namespace tamrisk::test_images {

constexpr std::uint64_t kTestLoadAddress = 0x140000000;
constexpr std::uint32_t kCodeSection = 0x60000020;  // code, execute, read
constexpr std::uint32_t kReadOnlyData = 0x40000040;  // initialised data, read

class ImageBuilder {
 public:
  ImageBuilder();

  // Sections follow each other from RVA 0x1000, each page-aligned; returns the RVA.
  std::uint32_t AddSection(std::string_view name, std::uint32_t size, std::uint32_t characteristics);
  void SetDirectory(std::uint32_t index, std::uint32_t rva, std::uint32_t size);

  void Put16(std::uint64_t rva, std::uint16_t value);
  void Put32(std::uint64_t rva, std::uint32_t value);
  void Put64(std::uint64_t rva, std::uint64_t value);
  void PutText(std::uint64_t rva, std::string_view text);  // with its terminating zero
  void PutBytes(std::uint64_t rva, std::string_view bytes);

  // The image with its headers written, exactly SizeOfImage bytes.
  std::vector<std::uint8_t> Build() const;

  static constexpr std::uint32_t kNtOffset = 0x80;

 private:
  struct Section {
    std::string name;
    std::uint32_t rva;
    std::uint32_t size;
    std::uint32_t characteristics;
  };
  std::vector<std::uint8_t> bytes_;
  std::vector<Section> sections_;
  std::uint32_t directories_[16][2] = {};
};

// Parses an image built above at kTestLoadAddress; fails the test when it does not parse.
HostImage ParseTestImage(const std::vector<std::uint8_t>& bytes);

}  // namespace tamrisk::test_images
