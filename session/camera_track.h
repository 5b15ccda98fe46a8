#pragma once
// The camera track: the plugin's own binary format. A 24-byte header, then one
// 32-byte sample per session tick in tick order, nothing between or after them,
// every number little-endian.
#include <cstdint>

namespace tamrisk {

inline constexpr char kTrackMagic[8] = {'A', 'T', 'B', 'T', 'R', 'K', '0', '1'};
inline constexpr uint32_t kTrackVersion = 1;

struct TrackHeader {
  char magic[8];
  uint32_t version;
  int32_t rate;       // ticks per second when the file was created, 0 when unknown
  int32_t passLimit;  // 0 when unknown
  uint32_t reserved;
};
static_assert(sizeof(TrackHeader) == 24);

struct CameraSample {
  int32_t tick;       // session tick, 0 for the first sample
  uint32_t marker;    // marker current at that tick
  float x, y, z;      // camera position, metres
  float angle76;      // the camera float at offset 76 (second angle of the pose)
  float angle72;      // the camera float at offset 72 (first angle)
  uint32_t poseRead;  // 1 when the pose was read; 0 leaves the five floats 0
};
static_assert(sizeof(CameraSample) == 32);

}  // namespace tamrisk
