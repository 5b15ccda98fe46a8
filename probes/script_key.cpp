/*
 * Prepares script names for use as report keys. It cleans text for CSV in place or while copying,
 * joins the parts of a key into a fixed buffer, and works out where a host string keeps its
 * characters.
 */
#include "probes/script_key.h"

#include <algorithm>

namespace tamrisk {

void MakeCsvSafe(char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (c == '\n' || c == '\r' || c == '"' || c == ',') text[i] = ' ';
  }
}

size_t CopyCsvSafe(char* out, size_t size, const char* text, size_t length) {
  // One byte is kept for the closing zero, so size must be at least 1; longer text is cut.
  const size_t count = std::min(length, size - 1);
  std::memcpy(out, text, count);
  MakeCsvSafe(out, count);
  out[count] = 0;
  return count;
}

namespace {

// Appends a zero-terminated text to the key, as far as it has room.
struct KeyWriter {
  char* out;
  size_t length = 0;
  static constexpr size_t kRoom = script_probe::kKeyBytes - 1;

  void Put(const char* text) {
    while (*text != 0 && length < kRoom) out[length++] = *text++;
  }
  void Put(char c) {
    if (length < kRoom) out[length++] = c;
  }
};

}  // namespace

// Off the main thread, phase "p" with names "a" and "b" and no pending name gives "p+w|a|b|?".
// Parts that no longer fit are cut, and the closing zero still has its byte.
size_t FormatScriptKey(char (&key)[script_probe::kKeyBytes], const char* phase, bool mainThread, const char* nameA,
                       const char* nameB, const char* pendingName) {
  KeyWriter writer{key};
  writer.Put(phase);
  if (!mainThread) writer.Put("+w");
  writer.Put('|');
  writer.Put(nameA);
  writer.Put('|');
  writer.Put(nameB);
  writer.Put('|');
  writer.Put(pendingName[0] != 0 ? pendingName : "?");
  key[writer.length] = 0;
  return writer.length;
}

HostTextSpan HostTextOf(const HostStringObject& object, uintptr_t objectAddress, size_t size) {
  constexpr uint64_t kInlineCapacity = sizeof object.text;
  HostTextSpan span;
  uint64_t limit = size - 1;
  // A small capacity means the text lies inside the object itself, otherwise its first bytes hold
  // a pointer. The length is capped in both cases, so a wrong one cannot exceed size - 1.
  if (object.capacity < kInlineCapacity) {
    span.address = objectAddress;
    limit = std::min<uint64_t>(limit, kInlineCapacity - 1);
  } else {
    std::memcpy(&span.address, object.text, sizeof span.address);
  }
  span.length = static_cast<size_t>(std::min<uint64_t>(object.length, limit));
  return span;
}

}  // namespace tamrisk
