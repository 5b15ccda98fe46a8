#pragma once
// The script probe's keys: what an AngelScript execution is counted under.
// A key joins the main thread's phase, the thread kind, the two names read
// through the script context and the name the thread's last Prepare was given:
// "phase[+w]|name A|name B|prepared name". Names are made safe for a CSV field
// on the way in, so the key goes into ".scripts.csv" as it is.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tamrisk {

namespace script_probe {
// Supported build: the host's script Prepare and Execute, and AngelScript's
// shared read lock (acquire, release).
constexpr uint32_t kPrepareRva = 0x30DA90;
constexpr uint32_t kExecuteRva = 0x64DA60;
constexpr uint32_t kAcquireSharedRva = 0x759200;
constexpr uint32_t kReleaseSharedRva = 0x759220;

// Through the context Execute runs: the object at +136 holds name A at +16, the
// object at +144 holds name B at +8.
constexpr uint32_t kNameAObject = 136;
constexpr uint32_t kNameAString = 16;
constexpr uint32_t kNameBObject = 144;
constexpr uint32_t kNameBString = 8;

constexpr size_t kPendingNameBytes = 96;  // the last Prepare's name
constexpr size_t kNameBytes = 48;         // name A or B: 47 characters at most
constexpr size_t kKeyBytes = 160;         // a key: 159 characters at most
}  // namespace script_probe

// Copies at most min(length, size - 1) characters of `text` to `out` and ends
// them with a zero; line feeds, carriage returns, double quotes and commas
// become spaces. `size` is at least 1; returns the characters copied.
size_t CopyCsvSafe(char* out, size_t size, const char* text, size_t length);

// Replaces the CSV-breaking characters of `length` characters in place.
void MakeCsvSafe(char* text, size_t length);

// "%s%s|%s|%s|%s" of the phase name, "" on the main thread or "+w", name A,
// name B and the pending name ("?" when it is empty), cut to 159 characters.
// Returns the key's length.
size_t FormatScriptKey(char (&key)[script_probe::kKeyBytes], const char* phase, bool mainThread, const char* nameA,
                       const char* nameB, const char* pendingName);

// 64-bit FNV-1a over the key's bytes with the lowest bit set afterwards, so
// that no key hashes to 0, the mark of a free table entry.
inline uint64_t HashScriptKey(const char* key, size_t length) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned char>(key[i]);
    hash *= 0x100000001B3ull;
  }
  return hash | 1;
}

// The host's std::string (the usual 64-bit layout): 16 bytes of text, or a
// pointer to it once the capacity is 16 or more; then the length and the capacity.
struct HostStringObject {
  unsigned char text[16];
  uint64_t length;
  uint64_t capacity;
};
static_assert(sizeof(HostStringObject) == 32);

// Where a string object's text lies and how much of it fits a buffer of
// `size` bytes (with its terminator): at most min(length, size - 1), and no
// more than the 15 characters the object holds inline.
struct HostTextSpan {
  uintptr_t address = 0;
  size_t length = 0;
};
HostTextSpan HostTextOf(const HostStringObject& object, uintptr_t objectAddress, size_t size);

// Reads the host string object at `objectAddress` into `out` (size bytes) as
// CSV-safe text through `read` (bool read(const void* host, void* to, size_t
// bytes), false on a null address or a fault). Anything unreadable gives an
// empty text. Returns the characters read.
template <typename Read>
size_t ReadHostName(Read&& read, uintptr_t objectAddress, char* out, size_t size) {
  out[0] = 0;
  HostStringObject object;
  if (objectAddress == 0 || !read(reinterpret_cast<const void*>(objectAddress), &object, sizeof object)) return 0;
  const HostTextSpan span = HostTextOf(object, objectAddress, size);
  if (span.length == 0 || !read(reinterpret_cast<const void*>(span.address), out, span.length)) return 0;
  MakeCsvSafe(out, span.length);
  out[span.length] = 0;
  return span.length;
}

// Names A and B through a script context (47 characters each at most); a null
// object or a fault on the way gives an empty name.
template <typename Read>
void ReadContextNames(Read&& read, uintptr_t context, char (&nameA)[script_probe::kNameBytes],
                      char (&nameB)[script_probe::kNameBytes]) {
  using namespace script_probe;
  uintptr_t objectA = 0, objectB = 0;
  nameA[0] = nameB[0] = 0;
  if (context == 0) return;
  if (read(reinterpret_cast<const void*>(context + kNameAObject), &objectA, sizeof objectA) && objectA != 0)
    ReadHostName(read, objectA + kNameAString, nameA, kNameBytes);
  if (read(reinterpret_cast<const void*>(context + kNameBObject), &objectB, sizeof objectB) && objectB != 0)
    ReadHostName(read, objectB + kNameBString, nameB, kNameBytes);
}

}  // namespace tamrisk
