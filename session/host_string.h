#pragma once
// The game's wide strings: Microsoft's std::wstring, 32 bytes. The first 16
// bytes hold the characters inline while the capacity is below 8, otherwise a
// pointer to them; the size is at 16 and the capacity at 24. The plugin reads
// them by copying and writes them only through the game's own assign.
#include <cstddef>
#include <cstdint>
#include <string>

namespace tamrisk {

// Copies host memory; false on a fault.
using HostReader = bool (*)(const void* address, void* destination, size_t byteCount);

inline constexpr size_t kHostStringBytes = 32;
inline constexpr uint64_t kHostStringLongest = 4096;  // longer reads as empty

// Host text is UTF-16.
using HostText = std::u16string;

// The string at address; empty when unreadable or longer than 4096 characters.
HostText ReadHostString(HostReader read, uintptr_t address);

// A string object of the plugin's own that the game may read and the game's
// assign may write: starts as a valid empty string (size 0, capacity 7).
struct alignas(8) HostStringObject {
  uint8_t bytes[kHostStringBytes] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0};
  uintptr_t Address() const { return reinterpret_cast<uintptr_t>(bytes); }
};
static_assert(sizeof(HostStringObject) == kHostStringBytes);

HostText ToHostText(std::wstring_view text);
std::wstring FromHostText(std::u16string_view text);

}  // namespace tamrisk
