#include "standin/rtss_mapping.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace standin {
namespace {

// RTSS's published layout (little-endian u32 fields).
constexpr std::uint32_t kSignature = 0x52545353;  // "RTSS"
constexpr std::uint32_t kVersion = 0x00020015;
constexpr std::uint32_t kApiOpenGl = 1, kApiD3d11 = 7;
constexpr std::uint32_t kMappingBytes = 4096;

struct Header {
  std::uint32_t entrySize, arrayOffset, entryCount, osdFrame;
};

struct Entry {
  std::uint32_t processId, api, time0, time1, frames, osdFrame;
};

void Put(std::uint8_t* view, std::uint32_t at, std::uint32_t value) { std::memcpy(view + at, &value, 4); }

void WriteHeader(std::uint8_t* view, const Header& h) {
  Put(view, 0, kSignature);
  Put(view, 4, kVersion);
  Put(view, 8, h.entrySize);
  Put(view, 12, h.arrayOffset);
  Put(view, 16, h.entryCount);
  Put(view, 32, h.osdFrame);
}

// Writes the fields of the entry that lie inside the mapping.
void WriteEntry(std::uint8_t* view, std::uint64_t at, const Entry& e) {
  const struct {
    std::uint32_t offset, value;
  } fields[] = {{0, e.processId}, {264, e.api},    {268, e.time0},
                {272, e.time1},   {276, e.frames}, {332, e.osdFrame}};
  for (const auto& field : fields)
    if (at + field.offset + 4 <= kMappingBytes) Put(view, static_cast<std::uint32_t>(at + field.offset), field.value);
}

// A server that hooks this process as D3D11: another process's entry first,
// then ours (60 frames counted in one second, OSD frame 5 of the server's 9).
// Entries larger than the least allowed, as newer servers write them.
void WriteValid(std::uint8_t* view) {
  constexpr std::uint32_t kArrayOffset = 256, kEntrySize = 512;
  const std::uint32_t self = GetCurrentProcessId();
  WriteHeader(view, {kEntrySize, kArrayOffset, 2, 9});
  WriteEntry(view, kArrayOffset, {self + 4, kApiOpenGl, 0, 1000, 144, 1});
  WriteEntry(view, kArrayOffset + kEntrySize, {self, kApiD3d11, 1000, 2000, 60, 5});
}

// A header whose entries lie past the mapping: the first straddles its end
// (our id and API inside, its OSD frame outside), the other 1023 lie beyond.
void WritePast(std::uint8_t* view) {
  constexpr std::uint32_t kEntrySize = 336, kArrayOffset = kMappingBytes - kEntrySize + 4;
  WriteHeader(view, {kEntrySize, kArrayOffset, 1024, 9});
  WriteEntry(view, kArrayOffset, {GetCurrentProcessId(), kApiD3d11, 1000, 2000, 60, 5});
}

}  // namespace

bool CreateRtssMapping(RtssKind kind, std::wstring& error) {
  if (kind == RtssKind::kNone) return true;
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kMappingBytes,
                                     L"RTSSSharedMemoryV2");
  if (mapping == nullptr) return error = L"cannot create RTSSSharedMemoryV2", false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mapping);
    return error = L"RTSSSharedMemoryV2 exists already (another RTSS or game running)", false;
  }
  auto* view = static_cast<std::uint8_t*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, kMappingBytes));
  if (view == nullptr) {
    CloseHandle(mapping);
    return error = L"cannot map RTSSSharedMemoryV2", false;
  }
  if (kind == RtssKind::kValid) WriteValid(view);
  else WritePast(view);
  // The mapping and its view stay for the run, as the server keeps them.
  return true;
}

}  // namespace standin
