#include "standin/engine/engine_objects.h"

#include "standin/engine/logic_timer.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

template <typename T>
T* New(const void* const* vtable = nullptr) {
  T* object = new T{};
  if constexpr (requires { object->vtable; }) object->vtable = vtable;
  return object;
}

}  // namespace

Engine* CreateGameObjects(int rate, int passLimit, bool limitFps) {
  Engine* engine = New<Engine>();
  engine->timer = New<LogicTimer>();
  engine->timer->timeScale = 1.0;
  engine->timer->passLimit = passLimit;
  SetUpdatesPerSec(*engine, rate);
  ResetTimer(*engine->timer);
  engine->limitFps = limitFps ? 1 : 0;
  engine->variableUpdate = 1;

  engine->input = New<Input>(game_vtable_cInput);
  engine->input->lowLevel = New<LowLevelInput>(game_vtable_cLowLevelInputSDL);
  engine->graphics = New<Graphics>(game_vtable_cLowLevelGraphicsSDL);
  engine->updater = New<Updater>();
  engine->updater->engine = engine;

  Camera* camera = New<Camera>(game_vtable_cCamera);
  Viewport* viewport = New<Viewport>(game_vtable_cViewport);
  viewport->camera = camera;
  engine->scene = New<Scene>(game_vtable_cScene);
  engine->scene->viewport = viewport;

  GameObject* game = New<GameObject>();
  game->engine = engine;
  game->debugHandler = New<Handler>(game_vtable_cLuxDebugHandler);
  game->saveHandler = New<Handler>(game_vtable_cLuxSaveHandler);

  game_engine = engine;
  game_game_object = game;
  game_scene = engine->scene;
  return engine;
}

}  // namespace standin
