/*
 * Decides where a call goes from the values in CallSite alone, without touching GL or threads.
 * Each route function first returns the game's own path for an unfinished install or another
 * thread, and only then looks at the state. SerialRun holds the only state kept here.
 */
#include "render/render_routes.h"

#include "render/render_config.h"

namespace tamrisk {

const char* RenderStateName(uint8_t state) {
  switch (state) {
    case kRenderIdle: return "idle";
    case kRenderSerial: return "serial";
    case kRenderOnThread: return "render";
    default: return "stopped";
  }
}

FrameRoute RouteFrame(const CallSite& site) {
  if (!site.installed || !site.onMainThread) return FrameRoute::kGame;
  switch (site.state) {
    case kRenderIdle: return FrameRoute::kFirstFrame;
    case kRenderSerial: return FrameRoute::kSerial;
    case kRenderOnThread: return FrameRoute::kRender;
    default: return FrameRoute::kGame;
  }
}

CallRoute RouteSlotCall(const CallSite& site, bool asyncPresent) {
  if (!site.installed || !site.onMainThread) return CallRoute::kGame;
  if (site.state == kRenderOnThread) return asyncPresent ? CallRoute::kRenderThreadAsync : CallRoute::kRenderThread;
  if (site.state == kRenderSerial) return CallRoute::kGuardsOff;
  return CallRoute::kGame;
}

CallRoute RouteDispatch(const CallSite& site, uint32_t messageType, bool overlapPasses) {
  if (!site.installed || !site.onMainThread || messageType != 3) return CallRoute::kGame;
  // With overlapping passes the message stays on the main thread even while the render thread owns
  // the context.
  if (site.state == kRenderOnThread && !overlapPasses) return CallRoute::kRenderThread;
  if (site.state == kRenderSerial) return CallRoute::kGuardsOff;
  return CallRoute::kGame;
}

bool SerialRun::CountFrame(bool mainGlSeen) {
  if (mainGlSeen) {
    length_ = 0;
    return false;
  }
  // Stays true on later frames until Reset or main-thread GL clears the count.
  return ++length_ >= kSerialFramesBeforeMove;
}

}  // namespace tamrisk
