#pragma once
// The game's heap for everything a frame in flight may read: memory is never
// handed out twice and freed blocks are filled with a poison pattern and stay
// mapped, so a late reader finds the pattern (and never faults) instead of a
// new object.
#include <cstddef>
#include <cstdint>

namespace standin {

inline constexpr std::uint8_t kPoisonByte = 0xDD;
inline constexpr std::uint32_t kPoisonWord = 0xDDDDDDDDu;
inline constexpr std::uint64_t kPoisonPointer = 0xDDDDDDDDDDDDDDDDull;

// Zeroed, 16-byte aligned; the run stops with a message when the arena is used up.
void* ArenaAlloc(std::size_t size);
// Fills the block with the poison pattern; the memory is not reused.
void ArenaFree(void* block);

template <typename T>
T* ArenaNew() {
  return new (ArenaAlloc(sizeof(T))) T{};
}

// Whether a pointer read from shared memory came from a freed block.
inline bool IsPoison(const void* pointer) { return reinterpret_cast<std::uint64_t>(pointer) == kPoisonPointer; }

}  // namespace standin

namespace standin {

// Whether a pointer read from shared storage points into the arena (a torn
// read can pair one block's begin with another's end; what lies between is
// arena memory too, but pointers read from it are not trusted).
bool InArena(const void* pointer);

}  // namespace standin
