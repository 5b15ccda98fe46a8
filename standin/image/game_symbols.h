#pragma once
// What the assembler parts of the image define (fixed-address code, globals,
// vtables) and the C++ functions they continue in.
#include <cstdint>

namespace standin {
// Incomplete types are enough here, as the declarations only pass pointers. Code that reads a
// field needs the header that defines the type.
struct Engine;
struct LogicTimer;
struct Graphics;
struct Scene;
struct Updater;
struct Camera;
struct Frustum;
struct Renderer;
struct HandleContainer;
struct GlowEntry;
struct Renderable;
struct CommandVector;
struct ContainerManager;
struct CullFrame;
struct GuiCommand;
struct GuiQueue;
struct HostWString;
struct SaveHandler;
struct GameObject;
struct LowLevelInput;
struct CharacterBody;
struct BodyCallback;
struct ScriptCaller;
struct ScriptContext;
struct ScriptLock;
struct HostString;
}  // namespace standin
// Kept at global scope: inside the namespace these would be different types, and the callback
// signatures below would no longer name the same ones.
struct NewtonBody;
struct NewtonJoint;
struct NewtonMaterial;

extern "C" {

// Code at the supported build's addresses.
void game_BeginZone(const char* name, void* context, int flags);
// Also read as data: NoteZoneEntryBytes copies the first eight bytes at this address, and
// StartZoneTruth compares them later to tell whether a hook was placed. The symbol therefore has
// to name the function's own code, not a jump to it.
void game_EndZone(const char* name, void* context, int flags);
void game_cEngine_RunPass(standin::Engine* engine);
bool game_WantUpdate(standin::LogicTimer* timer, int flag);
void game_UpdaterDispatch(standin::Updater* updater, int message, float value);
// On Windows x64 the fifth argument travels on the stack. At entry, frame lies at rsp+0x28, after
// the 8-byte return address and 32 bytes of shadow space, so code that moves rsp before continuing
// has to allow for it.
void game_cScene_RenderAll(standin::Scene* scene, float frameTime, std::uint32_t flags, float alpha, int frame);
// An address within code, not something to call: as an array of unknown length, the name yields a
// pointer and sizeof cannot be used on it.
extern char game_cEngine_RunPass_passStart[];
void game_GuiQueueClear(standin::GuiQueue* queue);
void game_GuiQueuePush(standin::CommandVector* commands, const standin::GuiCommand* command);
standin::Renderable* game_EffectHandleLookup(standin::HandleContainer* handles, const standin::GlowEntry* entry);
const standin::Frustum* game_CameraFrustum(standin::Camera* camera);
void game_UpdateContainer(void* container);
void game_ContainerManager_MovedObject(void* entityCallback, void* move);
// Untyped here, while game_RedirectedManagerUpdate takes a ContainerManager and a CullFrame in
// these places. A wrong pointer passed here compiles without complaint.
void game_ContainerManager_Update(void* manager, void* frame);
void game_RendererSetup(standin::Renderer* renderer);
standin::HostWString* game_WStringAssign(standin::HostWString* string, const wchar_t* chars, std::uint64_t length);
bool game_LoadGameFromFile(standin::SaveHandler* handler, const standin::HostWString* path);
bool game_SaveGameToFile(standin::SaveHandler* handler, const standin::HostWString* path, std::uint8_t flag);
void game_cEngine_SetUpdatesPerSec(standin::Engine* engine, int rate, int divisor);
void game_LogicTimer_SetUpdatesPerSec(standin::LogicTimer* timer, int rate, int divisor);
void game_BeginInputUpdate(standin::LowLevelInput* input);
// Windows x64 picks registers by position: step, the second argument, goes in xmm1, and world, the
// third, in r8 rather than rdx.
void game_CharacterBody_VerticalStep(standin::CharacterBody* body, float step, std::uintptr_t world, std::uintptr_t tick);
// cLuxPlayer_CharBodyCallback's slot 2 (OnHitGround).
void game_PlayerOnHitGround(standin::BodyCallback* callback, standin::CharacterBody* body);
// The physics callbacks the game gives Newton (Newton 2.36's callback types).
void game_TransformCallback(const NewtonBody* body, const float* matrix, int threadIndex);
// Newton passes the index of the calling thread. With several Newton threads such callbacks can
// overlap, so data they share needs its own protection.
void game_ForceAndTorqueCallback(const NewtonBody* body, float timestep, int threadIndex);
void game_ContactProcessCallback(const NewtonJoint* contact, float timestep, int threadIndex);
// Newton takes the result as a yes or no: 0 makes it skip the pair of bodies.
int game_AabbOverlapCallback(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1,
                             int threadIndex);
// The host's script Prepare and Execute, AngelScript's shared lock.
int game_ScriptPrepare(standin::ScriptCaller* caller, const standin::HostString* name, int flags);
int game_ScriptExecute(standin::ScriptContext* context);
// Several threads can hold a shared lock together, but each acquire needs one release, or a thread
// wanting the lock exclusively keeps waiting.
int game_AsAcquireShared(standin::ScriptLock* lock);
int game_AsReleaseShared(standin::ScriptLock* lock);

// Globals at the supported build's addresses.
extern void* game_game_object;
// wmain stores 1 or 0 here before it loads the plugins, so they find the option already in force.
extern std::uint8_t game_update_log;
extern void* game_profiler_object;
// Typed, unlike the object pointers around it, which need a cast before their fields can be read.
extern standin::Engine* game_engine;
extern void* game_scene;
// Wraps from 0xFFFFFFFF to 0, so compare two readings by unsigned subtraction: from 0xFFFFFFFE to
// 2 the distance is 4.
extern std::uint32_t game_pass_counter;
// RenderAll's counter, which its prologue increments (at an address of ours).
extern std::uint32_t game_render_all_calls;
// What TransformCallback calls through (at an address of ours): Newton's
// NewtonBodyGetUserData once Newton.dll is loaded.
extern void* (*game_newton_body_get_user_data)(const NewtonBody* body);

// Vtables (slot 0 onwards) of the classes with run-time type information.
extern const void* const game_vtable_cInput[];
// The arrays carry no length, so the compiler cannot check a slot number. In Microsoft's layout
// the pointer to the type information sits just before slot 0, at index -1.
extern const void* const game_vtable_cLowLevelInputSDL[];
extern const void* const game_vtable_cLuxDebugHandler[];
extern const void* const game_vtable_cLuxSaveHandler[];
extern const void* const game_vtable_cScene[];
extern const void* const game_vtable_cViewport[];
extern const void* const game_vtable_cCamera[];
extern const void* const game_vtable_cLowLevelGraphicsSDL[];
extern const void* const game_vtable_cMeshEntity[];
// A class with several polymorphic bases has a vtable for each such base part, and calls through
// the second base use that part's table, with the object pointer adjusted to it.
extern const void* const game_vtable_cMeshEntity_iRenderable[];
extern const void* const game_vtable_cContainerVec_cMeshEntity[];
extern const void* const game_vtable_iRenderable[];
extern const void* const game_vtable_cBillboard[];
extern const void* const game_vtable_cBeam[];
extern const void* const game_vtable_cMesh[];
extern const void* const game_vtable_cMaterial[];
extern const void* const game_vtable_cSDLTexture[];
extern const void* const game_vtable_iGpuShader[];
extern const void* const game_vtable_iVertexBuffer[];
extern const void* const game_vtable_cRenderableContainer_Manager[];
extern const void* const game_vtable_cRenderableContainer_Manager_8[];
extern const void* const game_vtable_cRenderableContainer_Manager_16[];
extern const void* const game_vtable_cRenderableContainer_HashTree[];
extern const void* const game_vtable_cRenderableContainer_HashTree_8[];
extern const void* const game_vtable_cLuxDebugRenderCallback[];
extern const void* const game_vtable_iLuxEffect[];
extern const void* const game_vtable_cGui[];
extern const void* const game_vtable_cLuxLoadScreenHandler[];
extern const void* const game_vtable_cCharacterBodyNewton[];
extern const void* const game_vtable_iCharacterBodyCallback[];
extern const void* const game_vtable_cLuxPlayer_CharBodyCallback[];
extern const void* const game_vtable_cFogArea[];
extern const void* const game_vtable_cFogAreaBox[];
extern const void* const game_vtable_cParticleEmitter_UserData[];

// Continuations in C++, entered from the code above.
int game_PassBeginAt(standin::Engine* engine);
void game_RunTickAt(standin::Engine* engine);
// game_RunTickAt returns nothing, so the code entering these functions has to count the ticks
// itself and pass the count here.
void game_PassEndAt(standin::Engine* engine, int ticksThisPass);
bool game_WantUpdateAt(standin::LogicTimer* timer, int flag, std::int64_t now);
std::int64_t game_TimerClock(standin::LogicTimer* timer);
void game_InputFocusPoll(std::uint8_t* focus);
void game_BeginInputUpdateAt(standin::LowLevelInput* input);
void game_ProfilerBeginZone(const char* name, void* context, int flags);
void game_ProfilerEndZone(const char* name, void* context, int flags);
void game_UpdaterDispatchAt(standin::Updater* updater, int message, float value);
void game_RenderAllAt(standin::Scene* scene, float frameTime, std::uint32_t flags, float alpha, int frame);
standin::HostWString* game_WStringAssignAt(standin::HostWString* string, const wchar_t* chars, std::uint64_t length);
bool game_SaveGameToFileAt(standin::SaveHandler* handler, const standin::HostWString* path, std::uint8_t flag);
// The game object is not among the entry's two parameters, so the code that continues here has to
// supply it.
bool game_LoadGameFromFileAt(standin::SaveHandler* handler, const standin::HostWString* path, standin::GameObject* game);
void game_LogicTimerSetUpdatesPerSecAt(standin::LogicTimer* timer, int rate, int divisor);
void game_CharacterBodyVerticalStepAt(standin::CharacterBody* body, float step, std::uintptr_t world, std::uintptr_t tick);
void game_PlayerOnHitGroundAt(standin::BodyCallback* callback, standin::CharacterBody* body);
// Receives the body's user data, not the body: the entry fetches it through
// game_newton_body_get_user_data, which must be set before Newton makes the first callback. The
// thread index is not passed on.
void game_TransformCallbackAt(void* object, const float* matrix);
void game_ForceAndTorqueCallbackAt(const NewtonBody* body, float timestep, int threadIndex);
void game_ContactProcessCallbackAt(const NewtonJoint* contact, float timestep, int threadIndex);
int game_AabbOverlapCallbackAt(const NewtonMaterial* material, const NewtonBody* body0, const NewtonBody* body1,
                               int threadIndex);
int game_ScriptPrepareAt(standin::ScriptCaller* caller, const standin::HostString* name, int flags);
// scriptResult is likewise added by the entry, whose only parameter is the context.
int game_ScriptExecuteAt(standin::ScriptContext* context, int scriptResult);
// hpl::cLowLevelInputSDL's slot 12: stops the input recording.
void game_LowLevelInput_StopRecording(standin::LowLevelInput* input);
// cLowLevelGraphicsSDL's slots with bodies of their own (5, 10, 20, 61, 62).
void game_Graphics_SetClearColor(standin::Graphics* graphics, float red, float green, float blue, float alpha);
int game_Graphics_GetMaxTextureSize(standin::Graphics* graphics);
// The window procedure may call this on the main thread while a present on another thread waits in
// SendMessageW. It must not wait for that present, or neither thread would go on.
void game_Graphics_UploadTexture(standin::Graphics* graphics, std::uint32_t value);
void game_Graphics_SwapBuffers(standin::Graphics* graphics);
void game_Graphics_FlushRendering(standin::Graphics* graphics);

// Another mod's container manager update (--redirect-manager-update).
void game_RedirectedManagerUpdate(standin::ContainerManager* manager, standin::CullFrame* frame);

// The other mod's trampolines (tampering).
void foreign_trampoline_BeginZone_e9();
// Declared without parameters although BeginZone takes three: the name serves as an address, and a
// C++ call through this declaration would pass no arguments.
void foreign_trampoline_BeginZone_ff25();
void foreign_trampoline_EndZone_e9();
void foreign_trampoline_EndZone_ff25();
void foreign_trampoline_UpdaterDispatch_e9();
void foreign_trampoline_UpdaterDispatch_ff25();
void foreign_trampoline_RenderAll_e9();
void foreign_trampoline_RenderAll_ff25();
void foreign_trampoline_WantUpdate_e9();
void foreign_trampoline_WantUpdate_ff25();
void foreign_trampoline_CharBodyStep_e9();
void foreign_trampoline_CharBodyStep_ff25();
}

// The job queue: Kick and Wait, and callers inside the build's call sites.
namespace standin {
struct JobList;
struct JobLock;
}  // namespace standin

extern "C" {
void game_JobKick(standin::JobList* list);
void game_JobWait(standin::JobList* list);
// Kick, then Wait, from inside the named call site.
void game_JobsFromPhysicsCharacters(standin::JobList* list);
void game_JobsFromAnimation(standin::JobList* list);
void game_JobsFromParticlesJobs(standin::JobList* list);
void game_JobsFromMapCollision(standin::JobList* list);
void game_JobsFromPlayerCollision(standin::JobList* list);
// Its Kick returns to the first byte past PhysicsCharacters' range.
void game_JobsPastPhysicsCharacters(standin::JobList* list);
// Kick's and Wait's continuations: Kick with the list's lock (+0x58) and
// whether to wake the workers, Wait with the list's take index (+0x30).
void game_JobKickAt(standin::JobLock* lock, standin::JobList* list, int wake);
void game_JobWaitAt(std::int64_t* taken, standin::JobList* list);
// The queue's constructor and AddJob, and their continuations.
standin::JobList* game_JobQueueConstruct(void* queue, std::int64_t workers, std::int64_t slots);
void game_JobAdd(standin::JobList* queue, void* job, bool kick);
standin::JobList* game_JobQueueConstructAt(void* queue, std::int64_t workers, std::int64_t slots);
void game_JobAddAt(standin::JobList* queue, void* job, int kick, std::int64_t end);
}

// cOcclusionQueryOGL::FetchResults, its continuation, and the GL entry point
// its rip-relative operand reads.
namespace standin {
struct OcclusionQuery;
}  // namespace standin

extern "C" {
bool game_OcclusionFetchResults(standin::OcclusionQuery* query);
bool game_OcclusionFetchResultsAt(standin::OcclusionQuery* query, std::uint32_t available);
extern void(__stdcall* game_glGetQueryObjectuiv)(std::uint32_t name, std::uint32_t pname, std::uint32_t* value);
}

// Animated meshes (engine/meshes.cpp).
namespace standin {
struct AnimatedMesh;
}  // namespace standin

extern "C" {
void game_MeshEntityUpdate(standin::AnimatedMesh* entity);
void game_MeshBuildPalette(standin::AnimatedMesh* entity);
void game_WorldPostAnimation(standin::AnimatedMesh* entity);
const float* game_GetWorldMatrix(const void* matrix);
extern volatile std::uint32_t game_render_frame_counter;  // RVA 0x95C240
extern const void* const game_vtable_cSubMeshEntity[];
extern const void* const game_vtable_cSubMeshBillboard[];
}
