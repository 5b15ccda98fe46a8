#include "render/render_config.h"

namespace tamrisk {

RenderThreadConfig RenderThreadConfigFrom(const Settings& s) {
  RenderThreadConfig config;
  config.mainSpinMicros = s.mainSpinMicroseconds;
  config.renderSpinMicros = s.renderSpinMicroseconds;
  config.affinityKind = s.affinity == L"same" ? 1 : s.affinity == L"sibling" ? 2 : s.affinity == L"cores" ? 3 : 0;
  config.mainCpu = s.mainCpu;
  config.renderMask = s.renderMask;
  config.asyncPresent = s.asyncPresent;
  config.overlapPasses = s.overlapPasses;
  config.overlapCulling = s.overlapCulling;
  config.releaseAtPost = s.releaseAtPost;
  config.patchAnimationCheck = s.patchAnimationCheck;
  config.mainThreadPalettes = s.mainThreadPalettes;
  config.gpuTiming = s.gpuTiming;
  config.skipPresent = s.skipPresent;
  return config;
}

}  // namespace tamrisk
