#pragma once
// Bounds-checked reads of an image by RVA. Every reader of host bytes goes
// through here so that no malformed offset can reach outside the image.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "host/host_image.h"

namespace tamrisk {

class ImageBytes {
 public:
  ImageBytes(const std::uint8_t* bytes, std::uint64_t size) : bytes_(bytes), size_(bytes ? size : 0) {}
  explicit ImageBytes(const HostImage& image) : ImageBytes(image.bytes, image.readableSize) {}

  std::uint64_t size() const { return size_; }

  bool Contains(std::uint64_t rva, std::uint64_t count) const { return rva <= size_ && size_ - rva >= count; }

  // The catalogue's RVA rule: non-zero, and count bytes from rva lie in the image.
  bool Valid(std::uint64_t rva, std::uint64_t count) const { return rva != 0 && rva < size_ && Contains(rva, count); }

  // Callers check Contains first.
  std::uint16_t U16(std::uint64_t rva) const { return Load<std::uint16_t>(rva); }
  std::uint32_t U32(std::uint64_t rva) const { return Load<std::uint32_t>(rva); }
  std::uint64_t U64(std::uint64_t rva) const { return Load<std::uint64_t>(rva); }
  const std::uint8_t* At(std::uint64_t rva) const { return bytes_ + rva; }

  // The zero-terminated text at rva, at most maxLength characters before the
  // zero; false when no zero follows within that limit or before the end.
  bool CString(std::uint64_t rva, std::uint64_t maxLength, std::string_view& text) const {
    if (rva >= size_) return false;
    const std::uint64_t limit = size_ - rva < maxLength + 1 ? size_ - rva : maxLength + 1;
    const void* zero = std::memchr(bytes_ + rva, 0, static_cast<std::size_t>(limit));
    if (zero == nullptr) return false;
    text = std::string_view(reinterpret_cast<const char*>(bytes_ + rva),
                            static_cast<const std::uint8_t*>(zero) - (bytes_ + rva));
    return true;
  }

 private:
  template <typename T>
  T Load(std::uint64_t rva) const {
    T value;
    std::memcpy(&value, bytes_ + rva, sizeof(T));
    return value;
  }

  const std::uint8_t* bytes_;
  std::uint64_t size_;
};

}  // namespace tamrisk
