/*
 * Snapshots the glow list's three parallel arrays into a fixed buffer and builds a header whose
 * pointers lead into that buffer. Lookups then match an entry's bytes against the copied entries.
 * Because the header holds absolute addresses, a GlowCopy must stay where it was filled.
 */
#include "render/glow_copy.h"

#include <cstring>

#include "render/host_fields.h"

namespace tamrisk {
namespace {

void StoreAddress(uint8_t* at, const void* address) {
  const uint64_t value = reinterpret_cast<uintptr_t>(address);
  std::memcpy(at, &value, sizeof value);
}

}  // namespace

size_t GlowEntryCount(const uint8_t* renderer) {
  return EntriesBetween(renderer + kGlowListOffset, kGlowEntriesBeginAt, kGlowEntriesEndAt, kGlowEntryBytes);
}

GlowCopyResult CopyGlowList(const uint8_t* renderer, uint64_t job, HandleLookup lookup, void* lookupContext,
                            GlowCopy& copy) {
  copy.job = job;
  copy.count = 0;
  const uint8_t* live = renderer + kGlowListOffset;
  const size_t n = GlowEntryCount(renderer);
  if (n == 0) return GlowCopyResult::kEmpty;
  // The parallel arrays may be longer than the entry list, but a shorter one would make the copies
  // below read past its end.
  if (n > kGlowMaxEntries || EntriesBetween(live, kGlowWideBeginAt, kGlowWideEndAt, kGlowWideBytes) < n ||
      EntriesBetween(live, kGlowSmallBeginAt, kGlowSmallEndAt, kGlowSmallBytes) < n)
    return GlowCopyResult::kFailed;

  std::memcpy(copy.entries, PointerAt(live, kGlowEntriesBeginAt), n * kGlowEntryBytes);
  std::memcpy(copy.wide, PointerAt(live, kGlowWideBeginAt), n * kGlowWideBytes);
  std::memcpy(copy.small, PointerAt(live, kGlowSmallBeginAt), n * kGlowSmallBytes);
  for (size_t i = 0; i < n; ++i)
    copy.objects[i] = lookup ? lookup(lookupContext, copy.entries + i * kGlowEntryBytes) : nullptr;

  // The whole header goes first, since it would overwrite the redirected pointers. With 3 entries
  // the new ends lie 36, 48 and 12 bytes past their begins.
  std::memcpy(copy.header, live, kGlowHeaderBytes);
  StoreAddress(copy.header + kGlowEntriesBeginAt, copy.entries);
  StoreAddress(copy.header + kGlowEntriesEndAt, copy.entries + n * kGlowEntryBytes);
  StoreAddress(copy.header + kGlowWideBeginAt, copy.wide);
  StoreAddress(copy.header + kGlowWideEndAt, copy.wide + n * kGlowWideBytes);
  StoreAddress(copy.header + kGlowSmallBeginAt, copy.small);
  StoreAddress(copy.header + kGlowSmallEndAt, copy.small + n * kGlowSmallBytes);
  copy.count = static_cast<uint32_t>(n);
  return GlowCopyResult::kCopied;
}

// Duplicate entries give the first one's object. Null can also mean a matching entry that resolved
// to nothing.
void* LookUpInCopy(const GlowCopy& copy, const uint8_t* entry) {
  // The pointer (8 bytes) and the value at +8 (4 bytes) are the entry's first 12 bytes.
  for (uint32_t i = 0; i < copy.count && i < kGlowMaxEntries; ++i)
    if (std::memcmp(copy.entries + i * kGlowEntryBytes, entry, kGlowEntryBytes) == 0) return copy.objects[i];
  return nullptr;
}

// An empty list needs no lookup hook, as there is no handle to resolve.
bool CanSplitEffects(bool patchInstalled, bool postSolidCaptured, size_t glowEntries, bool lookupInstalled) {
  return patchInstalled && postSolidCaptured &&
         (glowEntries == 0 || (lookupInstalled && glowEntries <= kGlowMaxEntries));
}

}  // namespace tamrisk
