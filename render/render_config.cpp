/*
 * Copies the settings into a plain struct field by field, so later changes to the settings do not
 * reach it; only the affinity text is translated, into an AffinityKind number.
 */
#include "render/render_config.h"

#include "render/thread_placement.h"

namespace tamrisk {

RenderThreadConfig RenderThreadConfigFrom(const Settings& s) {
  RenderThreadConfig config;
  config.mainSpinMicros = s.mainSpinMicroseconds;
  config.renderSpinMicros = s.renderSpinMicroseconds;
  // The match is exact, so L"Cores" or an unknown word ends up as kAffinityNone instead of
  // failing.
  config.affinityKind = s.affinity == L"same"      ? kAffinitySame
                        : s.affinity == L"sibling" ? kAffinitySibling
                        : s.affinity == L"cores"   ? kAffinityCores
                                                   : kAffinityNone;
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
