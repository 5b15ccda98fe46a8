#pragma once
// The keys a run can press on a schedule (--key) and whose state the game
// keeps in its input frames, in the order of InputFrame::keysHeld's bits.
#include <cstdint>
#include <string_view>

namespace standin {

struct ScheduledKey {
  std::string_view name;            // as --key names it
  std::uint16_t virtualKey;         // Windows virtual-key code, for SendInput
  std::int32_t scancode;            // SDL scancode, in the game's key events
};

inline constexpr ScheduledKey kScheduledKeys[] = {
    {"W", 'W', 26},       {"A", 'A', 4},        {"S", 'S', 22},        {"D", 'D', 7},
    {"SPACE", 0x20, 44},  {"F9", 0x78, 66},     {"F11", 0x7A, 68},
};

// The key a --key name stands for; null for a name not in the table.
inline const ScheduledKey* FindScheduledKey(std::string_view name) {
  for (const ScheduledKey& key : kScheduledKeys)
    if (key.name == name) return &key;
  return nullptr;
}

}  // namespace standin
