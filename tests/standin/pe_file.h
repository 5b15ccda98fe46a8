#pragma once
// Reads a PE32+ file from disk the way the loader would map it: sections by
// RVA, imports by name. For checking the stand-in game's image from outside.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin_test {

struct PeSection {
  std::string name;
  std::uint32_t rva = 0;
  std::uint32_t virtualSize = 0;
  std::uint32_t rawOffset = 0;
  std::uint32_t rawSize = 0;
  std::uint32_t characteristics = 0;
};

struct PeImport {
  std::string module;
  std::string function;
};

class PeFile {
 public:
  // Empty when the file cannot be read or is not PE32+.
  static std::optional<PeFile> Load(const std::wstring& path);

  std::uint16_t machine = 0;
  std::uint64_t imageBase = 0;
  std::uint32_t imageSize = 0;
  std::vector<PeSection> sections;

  const PeSection* Find(const std::string& name) const;
  const PeSection* SectionAt(std::uint32_t rva) const;
  // Bytes as mapped at rva (zeros past a section's raw data); empty when
  // [rva, rva + count) is not inside one section.
  std::vector<std::uint8_t> Read(std::uint32_t rva, std::uint32_t count) const;
  std::optional<std::uint32_t> ReadU32(std::uint32_t rva) const;
  std::optional<std::uint64_t> ReadU64(std::uint32_t rva) const;
  std::string ReadString(std::uint32_t rva, std::uint32_t limit = 512) const;
  std::vector<PeImport> Imports() const;

 private:
  std::vector<std::uint8_t> file_;
  std::uint32_t importRva_ = 0;
};

}  // namespace standin_test
