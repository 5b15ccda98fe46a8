// The render thread's frame job: the upload fence, the frame's flags and the
// game's RenderAll.
#include <windows.h>

#include "probes/gpu_zones.h"
#include "profiler/clock.h"
#include "render/core_clock.h"
#include "render/mesh_animation_win.h"
#include "render/render_core_win.h"
#include "session/frame_capture.h"

namespace tamrisk::render_core {

void FrameJob(void* raw) {
  FrameJobData& job = *static_cast<FrameJobData*>(raw);
  g.jobStartTicks = ReadTsc();
  if (g.jobFrames++ % 8 == 0) SampleCoreClock(0);
  GpuFrameBegin();
  if (job.uploadFence != nullptr) {
    const uint64_t t0 = ReadTsc();
    g.gl.waitSync(job.uploadFence, 0, kGlTimeoutIgnored);
    g.gl.deleteSync(job.uploadFence);
    Bump(g.counters.fenceWaitTicks, ReadTsc() - t0);
  }
  GpuAfterFence();
  SetThreadCaptureTick(job.captureTick);
  g.frameFlags = {job.split, job.cullingOverlaps, job.releasedAtPost};
  g.jobSessionTick = job.sessionTick;
  SetFramePalettesFlag(job.palettes);
  const uint64_t t0 = ReadTsc();
  BeginTimedFrame();
  g.renderAll(job.scene, job.a, job.b, job.c, job.d);
  EndTimedFrame();
  Bump(g.counters.renderAllTicks, ReadTsc() - t0);
  SetFramePalettesFlag(false);
  g.frameFlags = {};
}

// Mesh animation's seams: the palettes built at the release, the pending list
// and the frame's flag for the render-side hooks.
bool MainBuiltPalettes() { return mesh::BuildPalettesAtRelease(); }
void ClearPending() { mesh::ClearPendingEntities(); }
void SetFramePalettesFlag(bool on) { mesh::SetPalettesFlag(on); }
void ForgetEntity(void* entity) { mesh::ForgetPendingEntity(entity); }

}  // namespace tamrisk::render_core
