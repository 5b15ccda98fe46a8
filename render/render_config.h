#pragma once
// The render thread's configuration, copied from the settings once at install.
#include <cstdint>

#include "core/settings.h"

namespace tamrisk {

struct RenderThreadConfig {
  double mainSpinMicros = 50;
  double renderSpinMicros = 50;
  uint8_t affinityKind = 0;  // AffinityKind
  int32_t mainCpu = -1;
  uint64_t renderMask = 0;
  bool asyncPresent = false;
  bool overlapPasses = false;
  bool overlapCulling = false;
  bool releaseAtPost = false;
  bool patchAnimationCheck = true;
  bool mainThreadPalettes = true;
  bool gpuTiming = false;
  bool skipPresent = false;
};

RenderThreadConfig RenderThreadConfigFrom(const Settings& settings);

// Frames in a row without main-thread GL before the context moves.
constexpr uint32_t kSerialFramesBeforeMove = 60;

}  // namespace tamrisk
