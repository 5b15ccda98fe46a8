#include "tools/check/feature_checks.h"

#include "host/engine_state.h"
#include "host/job_queue_sites.h"
#include "pacing/engine_loop_sites.h"
#include "probes/character_body.h"
#include "probes/newton_callback_sites.h"
#include "probes/script_sites.h"
#include "profiler/frame_trace_install.h"
#include "profiler/zone_sites.h"
#include "render/guard_sites.h"
#include "render/mesh_animation.h"
#include "render/query_waits.h"
#include "render/render_sites.h"
#include "session/focus_override.h"
#include "session/session_sites.h"

namespace tamrisk::check {
namespace {

Rule Code(const CodeSite& site, bool chains, const char* degrades = nullptr) {
  Rule rule;
  rule.kind = RuleKind::kCode;
  rule.what = site.name;
  rule.site = &site;
  rule.chains = chains;
  rule.degrades = degrades;
  return rule;
}

Rule Operand(std::wstring what, OperandCheck operand) {
  Rule rule;
  rule.kind = RuleKind::kOperand;
  rule.what = std::move(what);
  rule.operand = operand;
  return rule;
}

Rule Class(const char* className, int32_t offset, uint32_t minSlots) {
  Rule rule;
  rule.kind = RuleKind::kClass;
  rule.className = className;
  rule.offset = offset;
  rule.minSlots = minSlots;
  return rule;
}

Rule SlotTo(std::wstring what, const char* className, int32_t offset, uint32_t slot, uint32_t targetRva) {
  Rule rule;
  rule.kind = RuleKind::kSlot;
  rule.what = std::move(what);
  rule.className = className;
  rule.offset = offset;
  rule.slot = slot;
  rule.targetRva = targetRva;
  return rule;
}

Rule SlotCode(std::wstring what, const char* className, uint32_t slot, const CodePattern& code) {
  Rule rule = SlotTo(std::move(what), className, 0, slot, 0);
  rule.targetCode = &code;
  return rule;
}

Rule FixedSlot(std::wstring what, uint32_t vtableRva, uint32_t slot, uint32_t targetRva) {
  Rule rule = SlotTo(std::move(what), nullptr, 0, slot, targetRva);
  rule.vtableRva = vtableRva;
  return rule;
}

Rule Global(std::wstring what, uint32_t rva) {
  Rule rule;
  rule.kind = RuleKind::kGlobal;
  rule.what = std::move(what);
  rule.globalRva = rva;
  return rule;
}

Rule Import(const char* module, const char* function, const char* degrades = nullptr) {
  Rule rule;
  rule.kind = RuleKind::kImport;
  rule.module = module;
  rule.function = function;
  rule.degrades = degrades;
  return rule;
}

// Sites known by their pieces (pattern, resume offset) rather than as a CodeSite.
const CodeSite kMeshUpdateSite{L"cMeshEntity update", mesh::kUpdateRva, mesh::UpdatePattern(), mesh::kUpdateResume};
const CodeSite kPaletteBuilderSite{L"cMeshEntity palette builder", mesh::kPaletteBuilderRva,
                                   mesh::PaletteBuilderPattern(), mesh::kPaletteBuilderResume};
const CodeSite kPostAnimationSite{L"world post-animation step", mesh::kPostAnimationRva, mesh::PostAnimationPattern(),
                                  mesh::kPostAnimationResume};
const CodeSite kModelMatrixSite{L"cSubMeshEntity::GetModelMatrix", mesh::kModelMatrixRva, mesh::ModelMatrixPattern(),
                                0};
const CodeSite kCheckPrefixSite{L"skeleton-job check: prefix", mesh::kCheckPrefixRva, mesh::CheckPrefixPattern(), 0};
const CodeSite kCheckLoopSite{L"skeleton-job check: loop", mesh::kCheckRva, mesh::CheckLoopPattern(), 0};
const CodeSite kCheckEndSite{L"skeleton-job check: end", mesh::kCheckEndRva, mesh::CheckEndPattern(), 0};
const CodeSite kSkeletonJobSite{L"skeleton-job check: job", mesh::kSkeletonJobRva, mesh::SkeletonJobPattern(), 0};

OperandCheck At(const CodeSite& site, size_t operand, size_t end, uint32_t target) {
  return {static_cast<uint32_t>(site.rva + operand), static_cast<uint32_t>(site.rva + end), target};
}

std::vector<Rule> PaletteBuilderRules(const char* degrades) {
  Rule builder = Code(kPaletteBuilderSite, true, degrades);
  Rule count = Operand(L"palette builder: transform count call", mesh::kTransformCountOperand);
  count.degrades = degrades;
  return {builder, count};
}

std::vector<FeatureChecks> Assemble() {
  std::vector<FeatureChecks> features;
  features.push_back({"build check", "",
                      {Code(kWantUpdateSite, true), Code(kEnginePassStartSite, false),
                       Operand(L"cEngine::Run: first call to WantUpdate",
                               At(kEnginePassStartSite, kPassStartCallOperand, kPassStartCallOperand + 4,
                                  kWantUpdateSite.rva))}});

  FeatureChecks engineState{"engine state", "", {}};
  engineState.rules.push_back(Global(L"engine global", engine_rva::kEngineSlot));
  engineState.rules.push_back(Global(L"game object global", engine_rva::kGameObjectSlot));
  engineState.rules.push_back(Global(L"scene global", engine_rva::kSceneSlot));
  for (const char* name : kEngineClassNames) engineState.rules.push_back(Class(name, 0, 0));
  features.push_back(engineState);

  features.push_back({"zone profiler", "[Probe] Zones",
                      {Code(kBeginZoneSite, false), Operand(L"BeginZone: profiler object", kBeginZoneProfilerOperand),
                       Code(kEndZoneSite, false), Operand(L"EndZone: profiler object", kEndZoneProfilerOperand)}});
  features.push_back({"frame trace", "[Probe] FrameTrace", {Import(kSwapWindowModule, kSwapWindowImport)}});

  constexpr const char* kCounterOff = "that callback is not timed";
  features.push_back({"Newton probe", "[Probe] Newton (and Newton.dll 2.36 at run time)",
                      {Code(kForceAndTorqueCallbackSite, false, kCounterOff),
                       Code(kTransformCallbackSite, false, kCounterOff),
                       Code(kAabbOverlapCallbackSite, false, kCounterOff),
                       Code(kContactProcessCallbackSite, false, kCounterOff)}});
  features.push_back({"job queue probe", "[Probe] Jobs", {Code(kJobKickSite, false), Code(kJobWaitSite, false)}});
  features.push_back({"script probe", "[Probe] Scripts",
                      {Code(kScriptPrepareSite, false), Code(kScriptExecuteSite, false),
                       Code(kScriptAcquireSharedSite, false), Code(kScriptReleaseSharedSite, false)}});

  constexpr const char* kNoFollowGameTime = "playback input follows ticks, not game time";
  constexpr const char* kNoFocusOverride = "no playback or automatic recording (their focus override)";
  features.push_back(
      {"session", "[Session] Mode",
       {Code(kWstringAssignSite, false), Code(kSaveGameToFileSite, false), Code(kLoadGameFromFileSite, false),
        Operand(L"LoadGameFromFile: game object", kLoadGameObjectCheck),
        Code(kSetUpdatesPerSecSite, false),
        Operand(L"SetUpdatesPerSec: jump to the timer's setter", kSetUpdatesPerSecJumpCheck),
        Code(kBeginInputUpdateSite, true, kNoFollowGameTime), Import(kFocusImportModule, kFocusImports[0], kNoFocusOverride),
        Import(kFocusImportModule, kFocusImports[1], kNoFocusOverride),
        Import(kFocusImportModule, kFocusImports[2], kNoFocusOverride)}});

  features.push_back({"render thread", "[RenderThread] Enabled",
                      {Code(kRenderAllSite, true), Code(kUpdaterDispatchSite, true),
                       Class(kGraphicsClass, 0, kPostRenderSlot + 1)}});

  constexpr const char* kNoPassOverlap = "passes do not overlap the next frame";
  FeatureChecks passes{"render thread: passes overlap", "[RenderThread] OverlapPasses", {}};
  {
    Rule debugRender = Class(kDebugRenderCallbackClass, 0, kSetupObjectSlot + 1);
    Rule setupObject = SlotCode(L"cLuxDebugRenderCallback::SetupObject", kDebugRenderCallbackClass, kSetupObjectSlot, kDebugRenderStubCode);
    Rule postSolid = SlotCode(L"cLuxDebugRenderCallback::PostSolid", kDebugRenderCallbackClass, kPostSolidSlot, kPostSolidCode);
    Rule postTranslucent =
        SlotCode(L"cLuxDebugRenderCallback::PostTranslucent", kDebugRenderCallbackClass, kPostTranslucentSlot,
                 kDebugRenderStubCode);
    postTranslucent.followOperand = kStubJumpOperand;
    postTranslucent.followCode = &kTranslucentDrawCode;
    Rule gui = Class(kGuiClass, 0, 2);
    Rule postSwap = SlotCode(L"hpl::cGui post-swap handler", kGuiClass, 1, kGuiPostSwapCode);
    Rule lifetime;
    lifetime.kind = RuleKind::kDerived;
    lifetime.what = L"renderables and GPU resources";
    lifetime.bases.assign(std::begin(kLifetimeClasses), std::end(kLifetimeClasses));
    for (Rule rule : {debugRender, setupObject, postSolid, postTranslucent, gui, postSwap, Code(kGuiQueuePushSite, false),
                      Code(kGuiQueueClearSite, false), Code(kRendererSetupSite.site, true), lifetime}) {
      rule.degrades = kNoPassOverlap;
      passes.rules.push_back(rule);
    }
    passes.rules.push_back(Code(kHandleLookupSite.site, true, "frames with effect entities are kept whole"));
  }
  features.push_back(passes);

  constexpr const char* kNoCullingOverlap = "culling does not overlap the next frame";
  FeatureChecks culling{"render thread: culling overlaps", "[RenderThread] OverlapCulling", {}};
  {
    std::vector<Rule> rules = {Code(kCheckPrefixSite, false), Code(kCheckLoopSite, false), Code(kCheckEndSite, false),
                               Code(kSkeletonJobSite, false),
                               Operand(L"skeleton-job check: render frame counter", mesh::kFrameCounterOperand),
                               Code(kPostAnimationSite, true), Code(kModelMatrixSite, false),
                               Operand(L"GetModelMatrix: jump to GetWorldMatrix", mesh::kWorldMatrixOperand),
                               FixedSlot(L"hpl::cSubMeshEntity slot 9", mesh::kSubMeshVtableRva, 9, mesh::kModelMatrixRva),
                               FixedSlot(L"hpl::cSubMeshEntity slot 12", mesh::kSubMeshVtableRva, 12,
                                         mesh::kSubMeshSlot12Rva)};
    for (const Rule& rule : PaletteBuilderRules(nullptr)) rules.push_back(rule);
    rules.push_back(SlotTo(L"hpl::cRenderableContainer_Manager slot 20 (update)", kContainerManager, 0, kManagerUpdateSlot, kManagerUpdateRva));
    rules.push_back(SlotTo(L"hpl::cRenderableContainer_Manager +16 slot 1 (moved object)", kContainerManager, 16, kManagerMovedSlot, kManagerMovedRva));
    rules.push_back(Code(kUpdateContainerSite.site, false));
    for (const ContainerSlot& item : kContainerSlots) {
      Rule slot = Class(item.className, item.offset, item.slot + 1);
      slot.what = L"slot " + std::to_wstring(item.slot);
      rules.push_back(slot);
    }
    for (Rule& rule : rules) {
      rule.degrades = kNoCullingOverlap;
      culling.rules.push_back(rule);
    }
    culling.rules.push_back(
        Code(kFrustumGetterSite.site, true, "frames are released at the container update, not after culling"));
  }
  features.push_back(culling);

  features.push_back({"render thread job queue", "[RenderThread] Jobs",
                      {Code(kJobAddJobSite, false), Code(kJobKickSite, false), Code(kJobWaitSite, false),
                       Code(kJobQueueConstructorSite, false)}});
  features.push_back({"lock-step", "[LockStep] Mode", {Code(kWantUpdateSite, true)}});
  features.push_back({"character body", "[Probe] CharBody or [Fixes] GroundGraceRate",
                      {Code(char_body::kVerticalStepSite, true),
                       FixedSlot(L"cLuxPlayer_CharBodyCallback slot 2 (OnHitGround)",
                                 char_body::kPlayerCallbackVtableRva, 2, char_body::kPlayerOnHitGroundRva)}});
  FeatureChecks animation{"mesh animation probe", "[Probe] Animation", {Code(kMeshUpdateSite, true)}};
  for (const Rule& rule : PaletteBuilderRules("palettes are not counted")) animation.rules.push_back(rule);
  features.push_back(animation);
  features.push_back({"query waits", "[Probe] QueryWaits", {Code(kFetchResultsSite, true)}});
  return features;
}

}  // namespace

const std::vector<FeatureChecks>& PluginFeatureChecks() {
  static const std::vector<FeatureChecks> features = Assemble();
  return features;
}

}  // namespace tamrisk::check
