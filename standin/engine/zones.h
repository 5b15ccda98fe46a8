#pragma once
// Engine stages bracketed by the game's own BeginZone/EndZone functions,
// called at their fixed addresses so that a hook there sees every zone.
#include "standin/image/game_symbols.h"

namespace standin {

// Zone names are static strings: the engine passes the same pointer to the
// begin and the end of a zone.
namespace zone {
inline constexpr const char kEngineLoop[] = "EngineLoop";
inline constexpr const char kGameLoop[] = "GameLoop";
inline constexpr const char kUpdateInput[] = "UpdateInput";
inline constexpr const char kUpdatePhysics[] = "UpdatePhysics";
inline constexpr const char kNewtonUpdate[] = "NewtonUpdate";
inline constexpr const char kUpdateScripts[] = "UpdateScripts";
inline constexpr const char kVariableUpdate[] = "VariableUpdate";
inline constexpr const char kOnDraw[] = "OnDraw";
inline constexpr const char kRenderAll[] = "RenderAll";
inline constexpr const char kRenderWorld[] = "RenderWorld";
inline constexpr const char kSetup[] = "Setup";
inline constexpr const char kRenderObjects[] = "RenderObjects";
inline constexpr const char kPostEffectsCallback[] = "PostEffectsCallback";
inline constexpr const char kPostRender[] = "PostRender";
inline constexpr const char kSwapBuffers[] = "SwapBuffers";
inline constexpr const char kWorkerJob[] = "WorkerJob";
inline constexpr const char kAnimateMeshes[] = "AnimateMeshes";
// Odd zones, on request (Options): names that need escaping in reports,
// nesting deeper than a profiler's stack, and ends that do not match begins.
inline constexpr const char kCommaName[] = "Load, Save";
inline constexpr const char kSlashName[] = "Read/Write";
inline constexpr const char kDeep[] = "Deep";
inline constexpr const char kRenderPair[] = "RenderPair";
inline constexpr const char kRenderDeep[] = "RenderDeep";
inline constexpr const char kOpenA[] = "OpenA";
inline constexpr const char kOpenB[] = "OpenB";
inline constexpr const char kOpenC[] = "OpenC";
inline constexpr const char kStray[] = "Stray";
}  // namespace zone

class ZoneScope {
 public:
  explicit ZoneScope(const char* name) : name_(name) { game_BeginZone(name_, nullptr, 0); }
  ~ZoneScope() { game_EndZone(name_, nullptr, 0); }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

 private:
  const char* name_;
};

}  // namespace standin
