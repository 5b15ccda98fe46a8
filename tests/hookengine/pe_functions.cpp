/*
 * Loads a PE32+ file into memory as raw bytes and lists the functions recorded in its exception
 * directory. The loader walks from the headers to the section table, and must fill the sections
 * before it can use the address lookup to find the function records. A bad header ends loading
 * early with an empty function list.
 */
#include "tests/hookengine/pe_functions.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tamrisk::test {
namespace {

template <typename T>
bool ReadAt(const std::vector<uint8_t>& file, size_t offset, T& out) {
  // On a short file the output keeps its old value, so callers that ignore the result rely on
  // their zero initialisation.
  if (offset + sizeof(T) > file.size()) return false;
  std::memcpy(&out, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

const uint8_t* PeImage::At(uint32_t rva, size_t* available) const {
  for (const Section& section : sections) {
    // For a section at 0x1000 with raw offset 0x400 and raw size 0x200, address 0x1010 gives file
    // offset 0x410 with 0x1F0 bytes left.
    if (rva < section.rva || rva >= section.rva + section.raw_size) continue;
    const size_t offset = section.raw_offset + (rva - section.rva);
    if (offset >= file.size()) return nullptr;
    *available = std::min<size_t>(section.raw_size - (rva - section.rva), file.size() - offset);
    return file.data() + offset;
  }
  return nullptr;
}

PeImage LoadPeImage(const std::string& path) {
  PeImage image;
  std::ifstream in(path, std::ios::binary);
  if (!in) return image;
  image.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  uint32_t pe_offset = 0, signature = 0;
  uint16_t section_count = 0, optional_size = 0, magic = 0;
  if (!ReadAt(image.file, 0x3C, pe_offset) || !ReadAt(image.file, pe_offset, signature) || signature != 0x4550)
    return image;
  const size_t coff = pe_offset + 4;
  ReadAt(image.file, coff + 2, section_count);
  ReadAt(image.file, coff + 16, optional_size);
  const size_t optional = coff + 20;
  if (!ReadAt(image.file, optional, magic) || magic != 0x20B) return image;
  uint32_t exception_rva = 0, exception_size = 0;
  ReadAt(image.file, optional + 112 + 3 * 8, exception_rva);  // data directory 3: exception
  ReadAt(image.file, optional + 112 + 3 * 8 + 4, exception_size);
  const size_t table = optional + optional_size;
  for (uint16_t i = 0; i < section_count; ++i) {
    PeImage::Section section{};
    const size_t at = table + i * 40u;
    ReadAt(image.file, at + 8, section.virtual_size);
    ReadAt(image.file, at + 12, section.rva);
    ReadAt(image.file, at + 16, section.raw_size);
    ReadAt(image.file, at + 20, section.raw_offset);
    image.sections.push_back(section);
  }
  size_t available = 0;
  const uint8_t* pdata = image.At(exception_rva, &available);
  if (pdata == nullptr) return image;
  // Records are 12 bytes; a partial last one is dropped.
  const size_t entries = std::min<size_t>(exception_size, available) / 12;
  for (size_t i = 0; i < entries; ++i) {
    PeFunction function;
    std::memcpy(&function.begin_rva, pdata + i * 12, 4);
    std::memcpy(&function.end_rva, pdata + i * 12 + 4, 4);
    if (function.end_rva > function.begin_rva) image.functions.push_back(function);
  }
  return image;
}

}  // namespace tamrisk::test
