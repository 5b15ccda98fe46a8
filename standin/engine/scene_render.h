#pragma once
// hpl::cScene::RenderAll: the loop calls it through its site (RVA 0x424B20)
// with the frame's arguments, noted beforehand; its body, on whichever thread
// calls the site, checks them, draws the frame (RenderAll > RenderWorld >
// Setup, RenderObjects; PostEffectsCallback) and reads back the uploads.
#include <cstdint>

#include "standin/engine/engine_objects.h"

namespace standin {

// On the main thread with the game's context current: the texture of the
// quads RenderAll draws (--render-gl).
void CreateSceneTextures();

// Main thread: draws frame number frame (1-based) through the site.
void RenderScene(Engine& engine, std::uint64_t frame, float frameSeconds);

}  // namespace standin
