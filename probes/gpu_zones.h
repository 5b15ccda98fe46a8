#pragma once
// GPU zones: OpenGL timestamps at the render thread's zones on one frame in 8.
namespace tamrisk {

// Switches GPU zones on: the zone observer and the window report. Always succeeds;
// the GL functions are looked for at the first timed frame.
bool InstallGpuZones();

// Render thread, right before and after it runs the game's RenderAll for a frame.
void BeginTimedFrame();
void EndTimedFrame();

}  // namespace tamrisk
