/*
 * Keeps a whole PE32+ file in memory and answers questions about it by RVA. Load parses the
 * headers once, filling the section list and the import table's RVA. SectionAt then finds the
 * section for an address, Read copies bytes through it, and the integer, string and import readers
 * are built on Read. An address outside the sections comes back as an empty result, not an
 * exception.
 */
#include "tests/standin/pe_file.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace standin_test {
namespace {

// Copies with memcpy because header fields may be unaligned in the buffer. On failure out is left
// untouched, so a field keeps its initial zero.
template <typename T>
bool ReadAt(const std::vector<std::uint8_t>& bytes, size_t offset, T& out) {
  if (offset + sizeof(T) > bytes.size()) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

}  // namespace

std::optional<PeFile> PeFile::Load(const std::wstring& path) {
  std::ifstream in(std::string(path.begin(), path.end()), std::ios::binary);
  if (!in) return std::nullopt;
  PeFile pe;
  pe.file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  const auto& f = pe.file_;
  std::uint16_t mz = 0, magic = 0, sectionCount = 0, optionalSize = 0;
  std::uint32_t nt = 0, signature = 0;
  // The order matters: the offset at 0x3C is read before it is used to find the "PE" signature.
  if (!ReadAt(f, 0, mz) || mz != 0x5A4D || !ReadAt(f, 0x3C, nt) || !ReadAt(f, nt, signature) || signature != 0x4550) return std::nullopt;
  const size_t coff = nt + 4, optional = coff + 20;
  ReadAt(f, coff, pe.machine);
  ReadAt(f, coff + 2, sectionCount);
  ReadAt(f, coff + 16, optionalSize);
  // The offsets below fit the PE32+ layout only; 32-bit images place these fields differently.
  if (!ReadAt(f, optional, magic) || magic != 0x20B) return std::nullopt;
  ReadAt(f, optional + 24, pe.imageBase);
  ReadAt(f, optional + 56, pe.imageSize);
  ReadAt(f, optional + 112 + 8, pe.importRva_);  // data directory 1
  for (std::uint16_t i = 0; i < sectionCount; ++i) {
    const size_t header = optional + optionalSize + 40u * i;
    if (header + 40 > f.size()) return std::nullopt;
    PeSection s;
    // A name of exactly eight characters has no terminator, so the length is capped at 8.
    s.name.assign(reinterpret_cast<const char*>(f.data() + header), strnlen(reinterpret_cast<const char*>(f.data() + header), 8));
    ReadAt(f, header + 8, s.virtualSize);
    ReadAt(f, header + 12, s.rva);
    ReadAt(f, header + 16, s.rawSize);
    ReadAt(f, header + 20, s.rawOffset);
    ReadAt(f, header + 36, s.characteristics);
    pe.sections.push_back(s);
  }
  return pe;
}

const PeSection* PeFile::Find(const std::string& name) const {
  for (const PeSection& s : sections)
    if (s.name == name) return &s;
  return nullptr;
}

const PeSection* PeFile::SectionAt(std::uint32_t rva) const {
  // The first test keeps the unsigned subtraction from wrapping, and comparing the difference
  // avoids overflow in rva + virtualSize.
  for (const PeSection& s : sections)
    if (rva >= s.rva && rva - s.rva < s.virtualSize) return &s;
  return nullptr;
}

std::vector<std::uint8_t> PeFile::Read(std::uint32_t rva, std::uint32_t count) const {
  const PeSection* s = SectionAt(rva);
  if (!s || count > s->virtualSize - (rva - s->rva)) return {};
  std::vector<std::uint8_t> out(count, 0);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t inSection = rva - s->rva + i;
    // Bytes past the raw data stay zero, as when mapped: with rawSize 0x200 and virtualSize 0x300,
    // offset 0x250 reads 0.
    if (inSection < s->rawSize && s->rawOffset + inSection < file_.size()) out[i] = file_[s->rawOffset + inSection];
  }
  return out;
}

std::optional<std::uint32_t> PeFile::ReadU32(std::uint32_t rva) const {
  const auto bytes = Read(rva, 4);
  if (bytes.empty()) return std::nullopt;
  std::uint32_t v;
  std::memcpy(&v, bytes.data(), 4);
  return v;
}

std::optional<std::uint64_t> PeFile::ReadU64(std::uint32_t rva) const {
  const auto bytes = Read(rva, 8);
  if (bytes.empty()) return std::nullopt;
  std::uint64_t v;
  std::memcpy(&v, bytes.data(), 8);
  return v;
}

std::string PeFile::ReadString(std::uint32_t rva, std::uint32_t limit) const {
  std::string out;
  for (std::uint32_t i = 0; i < limit; ++i) {
    // Reading single bytes lets a string end close to its section's end, where a block of limit
    // bytes would be refused.
    const auto byte = Read(rva + i, 1);
    if (byte.empty() || byte[0] == 0) break;
    out.push_back(static_cast<char>(byte[0]));
  }
  return out;
}

std::vector<PeImport> PeFile::Imports() const {
  std::vector<PeImport> out;
  for (std::uint32_t d = importRva_; importRva_ != 0; d += 20) {
    const auto lookup = ReadU32(d), name = ReadU32(d + 12), address = ReadU32(d + 16);
    if (!name || *name == 0) break;
    const std::string module = ReadString(*name);
    // Without a lookup table the address table is used, which holds the same entries on disk.
    for (std::uint32_t entry = (*lookup ? *lookup : *address);; entry += 8) {
      const auto value = ReadU64(entry);
      if (!value || *value == 0) break;
      if (*value >> 63) continue;  // by ordinal
      // Skips the two-byte hint stored before the name.
      out.push_back({module, ReadString(static_cast<std::uint32_t>(*value) + 2)});
    }
  }
  return out;
}

}  // namespace standin_test
