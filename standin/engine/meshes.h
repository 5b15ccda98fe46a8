#pragma once
// Animated meshes (hpl::cMeshEntity with hpl::cSubMeshEntity parts): ticks
// animate them (the bones in two halves with a pause between), run the
// entity's update through its site (RVA 0x334730, whose skeleton-job check
// reads the render frame counter at RVA 0x95C240) and the world's
// post-animation step (RVA 0x32AAF0); RenderAll advances the counter, builds
// the palettes (RVA 0x334400), reads the model matrices through vtable slot 9
// and marks the sub-meshes drawn. The run counts what a frame read torn or
// moved and the visible entities denied their skeleton job.
#include <cstdint>
#include <functional>

#include "standin/options.h"

namespace standin {

// --meshes N entities (one of them animated twice per tick).
void CreateMeshes(const Options& options);
// Main thread, in the tick.
void AnimateMeshes(std::uint64_t tick);
// RenderAll, before the viewports: the counter and what the frame draws.
void MeshFrameBegin();
// RenderAll, after the first viewport's passes (culling may overlap the next
// tick by then): the palettes and the model matrices. mainReturned tells
// whether the main thread came back from this frame's call (it was released).
void MeshFrameRender(const std::function<bool()>& mainReturned);
// Main thread, each pass once the timer gives it no more ticks.
void NoteTickPhaseDone();
// RenderAll, after the viewports: the sub-meshes marked drawn in the frame.
void MeshFrameDrawn();

// --mesh-spin N: a thread running the update over an entity with N undrawn
// sub-meshes from start-up until StopMeshSpin.
void StartMeshSpin(const Options& options);
void StopMeshSpin();

// --mesh-cases 1: the update on fixed cases, which reached the skeleton job.
void PrintMeshCases();
void PrintMeshSummary();

// --mesh-bench N: GetModelMatrix calls, timed against the call of GetWorldMatrix.
struct MeshBenchTimes {
  double modelNanos = 0;
  double directNanos = 0;
};
MeshBenchTimes TimeModelMatrixCalls(long long calls);
void PrintMeshBench(long long calls, const MeshBenchTimes& before, const MeshBenchTimes& after);

}  // namespace standin
