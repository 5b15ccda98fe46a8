#pragma once
// Pack and read state that is not GL's default around each present
// (--present-gl-state 1): whatever runs inside the present (a plugin reading
// the frame back) must put every value back. Checked right after the swap;
// each value found changed is counted, then the defaults return, so the
// game's own reads in the next frame see them.
#include <cstdint>

namespace standin {

// On the presenting thread with the game's context current.
void SetPresentGlState();
void CheckPresentGlState();

struct PresentGlCounts {
  std::uint64_t checks = 0;   // presents checked
  std::uint64_t changes = 0;  // values found changed after them
};
PresentGlCounts PresentGlStateCounts();

}  // namespace standin
