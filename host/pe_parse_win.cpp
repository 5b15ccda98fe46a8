// The live host module: its headers give the extent that the parser may read.
#include "host/host_image.h"
#include "host/pe_headers.h"

namespace tamrisk {

bool ParseHostImage(const void* moduleBase, HostImage& image) {
  if (moduleBase == nullptr) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(moduleBase);
  // The loader maps at least the first page of headers; the full extent is
  // only known once they have been checked.
  constexpr std::uint64_t kHeaderPage = 4096;
  const std::optional<PeHeaders> headers = ReadPeHeaders(ImageBytes(bytes, kHeaderPage));
  if (!headers) return false;
  return ParseImageBytes(bytes, headers->sizeOfImage, reinterpret_cast<std::uint64_t>(moduleBase), image);
}

}  // namespace tamrisk
