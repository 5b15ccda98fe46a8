#include "standin/engine/engine_objects.h"

#include <windows.h>

#include <string>

#include "standin/engine/job_queue.h"
#include "standin/engine/logic_timer.h"
#include "standin/engine/run_state.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

template <typename T>
T* New(const void* const* vtable = nullptr) {
  // The empty braces zero the plain fields, so a pointer not set later stays null.
  T* object = new T{};
  // Types without a vtable field, such as LogicTimer, compile too and ignore the argument.
  if constexpr (requires { object->vtable; }) object->vtable = vtable;
  return object;
}

constexpr wchar_t kSaveFolder[] = L"saves\\";

// The executable's folder with a trailing backslash.
std::wstring GameFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  // Keeps the last separator: C:\game\app.exe becomes C:\game\. With no separator, npos + 1 wraps
  // to 0 and the result is empty.
  folder.resize(folder.find_last_of(L"\\/") + 1);
  return folder;
}

}  // namespace

GameObject* CurrentGameObject() { return static_cast<GameObject*>(game_game_object); }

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
  camera->viewState = New<CameraViewState>();
  Viewport* viewport = New<Viewport>(game_vtable_cViewport);
  viewport->camera = camera;
  engine->scene = New<Scene>(game_vtable_cScene);
  engine->scene->viewport = viewport;

  GameObject* game = New<GameObject>();
  game->engine = engine;
  game->launch = New<LaunchSettings>();
  game->debugHandler = New<DebugHandler>(game_vtable_cLuxDebugHandler);
  game->saveHandler = New<SaveHandler>(game_vtable_cLuxSaveHandler);
  game->loadScreen = New<LoadScreenHandler>(game_vtable_cLuxLoadScreenHandler);
  // Values a session changes before it loads, so that its writes show.
  game->debugHandler->playbackSetup = 1;
  game->debugHandler->playbackOption = 1;
  game->debugHandler->recordOption = 1;
  const std::wstring folder = GameFolder();
  AssignHostString(game->folder, folder);
  AssignHostString(game->saveHandler->folder, kSaveFolder);
  CreateDirectoryW((folder + kSaveFolder).c_str(), nullptr);

  engine->jobQueue = CreateEngineJobQueue(CurrentRun().options);
  game_engine = engine;
  game_game_object = game;
  game_scene = engine->scene;
  return engine;
}

}  // namespace standin
