#pragma once
// The pixel-pack state a read-back into memory depends on. A read-back sets
// GL's defaults for its duration and puts the game's values back after it, so
// the game's settings neither move the read past the destination nor are lost.
#include <cstdint>

namespace tamrisk {

namespace gl_pack {
constexpr uint32_t kRowLength = 0x0D02;
constexpr uint32_t kSkipRows = 0x0D03;
constexpr uint32_t kSkipPixels = 0x0D04;
constexpr uint32_t kAlignment = 0x0D05;
}  // namespace gl_pack

struct PackStore {
  int32_t alignment = 4, rowLength = 0, skipRows = 0, skipPixels = 0;
};

// Gl: any table of entry points with getIntegerv(name, values) and pixelStorei(name, value).
template <typename Gl>
PackStore SetDefaultPackStore(const Gl& gl) {
  PackStore saved;
  gl.getIntegerv(gl_pack::kAlignment, &saved.alignment);
  gl.getIntegerv(gl_pack::kRowLength, &saved.rowLength);
  gl.getIntegerv(gl_pack::kSkipRows, &saved.skipRows);
  gl.getIntegerv(gl_pack::kSkipPixels, &saved.skipPixels);
  gl.pixelStorei(gl_pack::kAlignment, 4);
  gl.pixelStorei(gl_pack::kRowLength, 0);
  gl.pixelStorei(gl_pack::kSkipRows, 0);
  gl.pixelStorei(gl_pack::kSkipPixels, 0);
  return saved;
}

template <typename Gl>
void RestorePackStore(const Gl& gl, const PackStore& saved) {
  gl.pixelStorei(gl_pack::kSkipPixels, saved.skipPixels);
  gl.pixelStorei(gl_pack::kSkipRows, saved.skipRows);
  gl.pixelStorei(gl_pack::kRowLength, saved.rowLength);
  gl.pixelStorei(gl_pack::kAlignment, saved.alignment);
}

}  // namespace tamrisk
