#pragma once
// A split frame's copy of the effect renderer's glow list. The main thread
// takes it at release, before the next tick changes the live list; the render
// thread draws from it, and the handle lookups the draw makes are answered
// from the objects resolved at copy time. The copy lives in a buffer reserved
// at install: nothing here allocates.
#include <cstddef>
#include <cstdint>

namespace tamrisk {

// The glow list region of the effect renderer: 12-byte entries between the
// pointers at +336 and +344, parallel arrays of 16-byte entries (+352, +360)
// and 4-byte entries (+384, +392), and a field at +584 that the draw reads too.
constexpr size_t kGlowListOffset = 336;
constexpr size_t kGlowHeaderBytes = 256;
constexpr size_t kGlowEntryBytes = 12;
constexpr size_t kGlowWideBytes = 16;
constexpr size_t kGlowSmallBytes = 4;
constexpr size_t kGlowMaxEntries = 64;

// Where the begin and end pointers of the three arrays sit in the header.
constexpr size_t kGlowEntriesBeginAt = 0, kGlowEntriesEndAt = 8;
constexpr size_t kGlowWideBeginAt = 16, kGlowWideEndAt = 24;
constexpr size_t kGlowSmallBeginAt = 48, kGlowSmallEndAt = 56;

struct GlowCopy {
  uint64_t job = 0;  // frame job this copy belongs to
  uint32_t count = 0;
  alignas(16) uint8_t header[kGlowHeaderBytes];  // looks to the glow draw like renderer+336
  alignas(16) uint8_t entries[kGlowMaxEntries * kGlowEntryBytes];
  alignas(16) uint8_t wide[kGlowMaxEntries * kGlowWideBytes];
  alignas(16) uint8_t small[kGlowMaxEntries * kGlowSmallBytes];
  void* objects[kGlowMaxEntries];  // what each entry resolved to (may be null)
};

// The game's handle lookup: the object an entry (8-byte pointer, 32-bit value
// at +8) stands for, or null.
using HandleLookup = void* (*)(void* context, const uint8_t* entry);

enum class GlowCopyResult { kEmpty, kCopied, kFailed };

// (end - begin) / 12 from the pointers at +336 and +344; 0 when end <= begin.
size_t GlowEntryCount(const uint8_t* renderer);

// Stamps the copy with job in every case. No entries: kEmpty. Up to 64 entries
// with both parallel arrays at least as long: the three arrays copied, each
// entry resolved through lookup (null without one), the header made of the
// 256 bytes at renderer+336 with the six array pointers moved to the copies:
// kCopied. Otherwise kFailed. count is 0 unless copied.
GlowCopyResult CopyGlowList(const uint8_t* renderer, uint64_t job, HandleLookup lookup, void* lookupContext,
                            GlowCopy& copy);

// The object resolved for the copied entry with the same pointer and 32-bit
// value as entry; null when there is none.
void* LookUpInCopy(const GlowCopy& copy, const uint8_t* entry);

// The effect part of the split test: the debug render patch is installed and
// has captured a PostSolid call, and the glow list is empty or can be copied
// (the handle-lookup hook is installed and the list has at most 64 entries).
bool CanSplitEffects(bool patchInstalled, bool postSolidCaptured, size_t glowEntries, bool lookupInstalled);

}  // namespace tamrisk
