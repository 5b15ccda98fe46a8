/*
 * Builds the scene's viewports, worlds and renderers, then does the setup and the passes for each
 * frame. CreateRenderWorld links the viewports into the circular list that RenderViewports walks.
 * For a viewport that can be drawn, game_RendererSetupAt fills the renderer's cull record and
 * RenderPasses draws from it, so setup must come first. The first world's manager and objects are
 * also kept in globals for the accessors.
 */
#include "standin/engine/render_world.h"

#include <algorithm>
#include <cstring>

#include "standin/engine/arena.h"
#include "standin/engine/gui_queue.h"
#include "standin/engine/naive_overlap.h"
#include "standin/engine/run_state.h"
#include "standin/engine/synthetic_work.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

// A field added or resized ahead of one of these members stops the build here instead of silently
// moving it.
static_assert(offsetof(RenderOptions, effectsHidden) == 212);
static_assert(offsetof(RenderTarget, state) == 16 && offsetof(RenderTarget, options) == 1088);
static_assert(offsetof(World, manager) == 8 && offsetof(World, rendered) == 145);
static_assert(offsetof(Renderer, target) == 16);

constexpr int kObjectsPerWorld = 48;

ContainerManager* g_firstManager = nullptr;
std::vector<Renderable*> g_firstObjects;

// The head carries no value and links to itself, so a walk over an empty list ends at once:
// head->next is already head.
ListNode* NewListHead() {
  auto* head = new ListNode{};
  head->next = head->previous = head;
  return head;
}

// head->previous is the tail, so the value goes last without a walk. The node has to take the old
// tail before head->previous is overwritten.
void Append(ListNode* head, void* value) {
  auto* node = new ListNode{head, head->previous, value};
  head->previous->next = node;
  head->previous = node;
}

// A world with its container manager and renderables spread over the map.
World* NewWorld(std::vector<Renderable*>& objects) {
  auto* world = new World{};
  world->manager = CreateContainerManager();
  world->rendered = 1;
  // Eight columns 15 apart and six rows 20 apart: object 10 is in column 2, row 1, at -30 and -40.
  // Every third object is a billboard, 16 of the 48.
  for (int i = 0; i < kObjectsPerWorld; ++i) {
    const auto kind = i % 3 == 0 ? RenderableKind::kBillboard : RenderableKind::kMeshEntity;
    Renderable* object = CreateRenderable(kind, -60.0f + 120.0f * (i % 8) / 8, 0, -60.0f + 120.0f * (i / 8) / 6);
    ManagerAdd(*world->manager, object, i % 2 == 1);
    objects.push_back(object);
  }
  return world;
}

// Copies the viewport's world, so the world must be set on the viewport before this call.
Renderer* NewRenderer(Viewport* viewport, DebugRenderCallback* callback) {
  auto* renderer = new Renderer{};
  renderer->target = new RenderTarget{};
  renderer->target->options = new RenderOptions{};
  renderer->viewport = viewport;
  renderer->world = viewport->world;
  renderer->callback = callback;
  return renderer;
}

void DrawVisible(const VisibleList* visible) {
  if (!visible) return;
  for (std::uint32_t i = 0; i < visible->count; ++i) {
    // Reached once per non-empty list, halfway through: at index 2 of 5.
    if (i == visible->count / 2) NaiveRenderLag();
    if (ReadRenderable(visible->items[i])) Count(Checks().objectsDrawn);
  }
}

}  // namespace

void CreateRenderWorld(Engine& engine, const Options& options) {
  GameObject& game = *static_cast<GameObject*>(game_game_object);
  DebugRenderCallback* callback = CreateEffects(game, options.glow);
  CreateGui();
  Scene& scene = *engine.scene;
  scene.viewports = NewListHead();
  // With one world and three cameras there are three viewports, but only the first is given a
  // world and a renderer here. RenderViewports skips a viewport that lacks either.
  const int viewports = std::max({options.worlds, options.cameras, 1});
  for (int i = 0; i < viewports; ++i) {
    Viewport* viewport = i == 0 ? scene.viewport : new Viewport{};
    viewport->vtable = game_vtable_cViewport;
    if (!viewport->camera) {
      viewport->camera = new Camera{};
      viewport->camera->vtable = game_vtable_cCamera;
      viewport->camera->position[0] = 3.0f * i;
    }
    MarkCameraMoved(*viewport->camera);
    viewport->active = 1;
    viewport->renderCallbacks = NewListHead();
    if (i == 0 && options.viewportList) Append(viewport->renderCallbacks, nullptr);
    if (i < options.worlds) {
      std::vector<Renderable*> others;
      viewport->world = NewWorld(i == 0 ? g_firstObjects : others);
      if (i == 0) g_firstManager = viewport->world->manager;
      viewport->renderer = NewRenderer(viewport, callback);
    }
    Append(scene.viewports, viewport);
    scene.viewportCount += 1;
  }
}

// Usable only after CreateRenderWorld has run with at least one world; until then the pointer is
// null.
ContainerManager& FirstWorldManager() { return *g_firstManager; }
std::vector<Renderable*>& FirstWorldObjects() { return g_firstObjects; }
Camera& FirstCamera() { return *game_engine->scene->viewport->camera; }

void RenderPasses(Renderer& renderer) {
  DrawVisible(renderer.cull.visible);
  CallPostSolid(*renderer.callback, renderer);
  CallPostTranslucent(*renderer.callback, renderer);
}

}  // namespace standin

using namespace standin;

// The frame's settings block Setup starts from (its prologue copies it).
extern "C" {
extern const std::uint8_t game_setup_defaults[0x638] = {1};
std::uint8_t game_setup_settings[0x638] = {1};  // in .data, like the build's
}

extern "C" void game_CopySetupSettings(void* to, const void* from, std::uint32_t size) { std::memcpy(to, from, size); }

// RVA 0x4154B0's body. After the container update it reads neither the
// frustum nor the containers again.
extern "C" void game_RendererSetupAt(Renderer* renderer) {
  // Lives to the end of the function, so the synthetic work counts as part of setup too.
  TruthZone setup(zone::kSetup);
  const Frustum* frustum = game_CameraFrustum(renderer->viewport->camera);
  renderer->cull.frustum = frustum;
  renderer->cull.frustumVersion = frustum->version.load(std::memory_order_acquire);
  // Cleared so that the previous frame's list cannot be drawn if the update sets none; DrawVisible
  // accepts null.
  renderer->cull.visible = nullptr;
  ManagerUpdate(*renderer->world->manager, renderer->cull);
  CallSetupObject(*renderer->callback, *renderer);
  DoSyntheticWork(CurrentRun().options.workMicros);
}
