#pragma once
// What RenderAll draws: the scene's viewports (a circular list at +152), each
// active one with a world drawn by its renderer (the viewport's +112). Per
// viewport the body runs Setup through its site (RVA 0x4154B0: the camera's
// frustum, the container manager's update through slot 20, the debug
// callback's SetupObject), then the passes: the frame's visible renderables
// with their materials and textures, PostSolid, PostTranslucent; after the
// viewports, the GUI queue.
#include <cstdint>
#include <vector>

#include "standin/engine/containers.h"
#include "standin/engine/effects.h"
#include "standin/engine/engine_objects.h"
#include "standin/options.h"

namespace standin {

struct RenderOptions {
  std::uint8_t unused0[212];
  std::uint8_t effectsHidden;       // 212
};

struct RenderTarget {
  std::uint8_t unused0[16];
  DrawState state;                  // 16: what PostSolid's six calls set
  std::uint8_t unused[1088 - 16 - sizeof(DrawState)];
  RenderOptions* options;           // 1088
};

struct World {                      // hpl::cWorld
  std::uint8_t unused0[8];
  ContainerManager* manager;        // 8
  std::uint8_t unused16[129];
  std::uint8_t rendered;            // 145
};

// A viewport's renderer: Setup's argument, and the debug callback's second one.
struct Renderer {
  std::uint8_t unused0[16];
  RenderTarget* target;             // 16
  Viewport* viewport;
  World* world;
  DebugRenderCallback* callback;
  CullFrame cull;                   // this frame's (the render side's own)
};

// Builds the viewports, worlds, renderables, effects and GUI the options ask
// for (--worlds, --cameras, --viewport-list, --glow).
void CreateRenderWorld(Engine& engine, const Options& options);

// The first world's container manager and the renderables game logic keeps
// there (main thread).
ContainerManager& FirstWorldManager();
std::vector<Renderable*>& FirstWorldObjects();
Camera& FirstCamera();

// RenderAll's work for the scene (on whichever thread runs the body); draw
// is the GL drawing, run once, after the first viewport's passes.
template <typename Draw>
void RenderViewports(Scene& scene, Draw&& draw);

// One viewport's passes after its Setup.
void RenderPasses(Renderer& renderer);

}  // namespace standin

#include "standin/engine/zone_truth.h"
#include "standin/engine/zones.h"

template <typename Draw>
void standin::RenderViewports(Scene& scene, Draw&& draw) {
  bool drawn = false;
  const ListNode* head = scene.viewports;
  for (const ListNode* node = head->next; node != head; node = node->next) {
    const auto* viewport = static_cast<const Viewport*>(node->value);
    if (!viewport->active || !viewport->world || !viewport->renderer) continue;
    game_RendererSetup(viewport->renderer);
    TruthZone objects(zone::kRenderObjects);
    RenderPasses(*viewport->renderer);
    if (!drawn) draw();
    drawn = true;
  }
}
