/*
 * Carries out one placement on the given PlacementSystem: find the main thread's CPU, gather the
 * tables the kind needs, let DecidePlacement choose, then pin the main thread and after it the
 * render thread. A failed step ends the run with false, so true is left for two pins that held on
 * one shared CPU.
 */
#include "render/thread_placer.h"

#include "core/log_format.h"

namespace tamrisk {

bool PlaceThreadsOn(PlacementSystem& system, const PlacementRequest& request) {
  if (!PinsThreads(request.kind)) return false;
  uint32_t cpu = 0;
  if (!system.CurrentCpu(cpu)) {
    system.Log(kWarn, kOutsideGroupZeroLine);
    return false;
  }

  // "same" needs no table; the busy shares and the process mask serve "cores" only.
  const bool cores = request.kind == kAffinityCores;
  const std::vector<CoreRecord> table = request.kind != kAffinitySame ? system.Cores() : std::vector<CoreRecord>{};
  const std::vector<double> shares = cores ? system.BusyShares() : std::vector<double>{};
  PlacementInput input;
  input.kind = request.kind;
  input.currentCpu = cpu;
  // The input only views these vectors, so table and shares must stay alive and unchanged until
  // DecidePlacement returns.
  input.cores = table;
  input.busyShares = shares;
  input.processMask = cores ? system.ProcessMask() : std::nullopt;
  input.mainCpu = request.mainCpu;
  input.renderMask = request.renderMask;
  const std::optional<Placement> placement = DecidePlacement(input);
  if (!placement) return false;

  // The old mask in this result is needed twice later: to undo the pin if the render thread's
  // fails, and for the log line.
  const PinResult main = system.PinMainThread(placement->mainMask);
  if (!main.pinned) {
    system.Log(kWarn, FormatPinFailedLine("main thread", placement->mainMask, main.error));
    return false;
  }
  const PinResult render = system.PinRenderThread(placement->renderMask);
  if (!render.pinned) {
    // The main thread pinned alone would pay for the placement without its point.
    system.PinMainThread(main.previousMask);
    system.Log(kWarn, FormatPinFailedLine("render thread", placement->renderMask, render.error));
    return false;
  }
  const bool oneCpu = OnOneCpu(placement->mainMask, placement->renderMask);
  system.Log(kInfo, FormatPinnedLine(*placement, main.previousMask, cpu, oneCpu));
  return oneCpu;
}

}  // namespace tamrisk
