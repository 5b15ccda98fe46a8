/*
 * Writes saves at once but spreads a load over several ticks. A load request only records its
 * paths and raises loadState; RunLoadStep then counts ticks, shows progress and, on the last one,
 * reads the file and puts the camera and clock back. loadState is the link between them: zero
 * means idle, and any other value makes a new request fail. The lock guards the pending load and
 * the list of saved paths.
 */
#include "standin/engine/save_handler.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "standin/engine/input_playback.h"
#include "standin/engine/input_recorder.h"
#include "standin/engine/run_state.h"
#include "standin/engine/save_file.h"
#include "standin/image/game_symbols.h"

namespace standin {
namespace {

constexpr int kLoadStages = 3;

// The load asked for: the game's folder string when it was asked for, and the path's text.
struct PendingLoad {
  // Copies of the text, so the caller's path string is not needed after the request.
  std::wstring gameFolder;
  std::wstring path;
  int ticks = 0;
};

// Plugins may call the two functions from any thread; the loop's load step
// takes the same lock.
std::mutex g_lock;
PendingLoad g_load;
std::vector<std::wstring> g_savePaths;

Camera& MainCamera(Engine& engine) { return *engine.scene->viewport->camera; }

bool WriteText(const std::wstring& path, const std::string& text) {
  std::FILE* file = _wfopen(path.c_str(), L"wb");
  if (!file) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // The close comes first so that it happens even after a short write. Its result matters because
  // buffered data may reach the disk only then.
  return std::fclose(file) == 0 && written;
}

// Appends to text, so the caller passes it empty. A read error ends the loop as the end of the
// file does, and ParseSave judges what was read.
bool ReadText(const std::wstring& path, std::string& text) {
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  if (!file) return false;
  char buffer[1024];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  std::fclose(file);
  return true;
}

void ShowProgress(SaveHandler& handler, LoadScreenHandler& screen, int done, int total) {
  // Needs done below total, which keeps the stage within 1 to 3. With a total of 10, ticks 1 to 3
  // give stage 1, ticks 4 to 6 stage 2 and ticks 7 to 9 stage 3.
  const int stage = 1 + kLoadStages * done / total;
  handler.loadState = stage;
  handler.busy = 1;
  // Counts the ticks spent in this stage and stops at 255 instead of wrapping to 0.
  handler.steps[stage - 1] = static_cast<std::uint8_t>(std::min(255, handler.steps[stage - 1] + 1));
  handler.waitA = stage < kLoadStages ? 1 : 0;
  handler.waitB = stage == 2 ? 1 : 0;
  screen.stage = static_cast<std::uint8_t>(stage);
  screen.progress = static_cast<std::uint8_t>(done);
}

// Leaves loadState alone: the callers set it themselves, since it also decides whether a new load
// is accepted.
void ClearProgress(SaveHandler& handler, LoadScreenHandler& screen) {
  handler.busy = 0;
  handler.waitA = handler.waitB = 0;
  std::fill(std::begin(handler.steps), std::end(handler.steps), 0);
  screen.stage = 0;
}

// Reads the save and sets the world back to it; false when it cannot be read.
bool ApplySave(Engine& engine, const std::wstring& path) {
  std::string text;
  SavedState state;
  // Parsed into a local first, so a save that cannot be read changes neither the camera nor the
  // clock.
  if (!ReadText(path, text) || !ParseSave(text, state)) return false;
  Camera& camera = MainCamera(engine);
  std::copy(std::begin(state.position), std::end(state.position), camera.position);
  camera.yaw = state.yaw;
  camera.pitch = state.pitch;
  MarkCameraMoved(camera);
  engine.gameClock = state.gameClock;
  return true;
}

void FinishLoad(GameObject& game, const std::wstring& path) {
  RunCounters& counters = CurrentRun().counters;
  const bool loaded = ApplySave(*game.engine, path);
  if (loaded) {
    counters.loads.fetch_add(1, std::memory_order_relaxed);
    std::printf("standin: loaded %s\n", Utf8(path).c_str());
  } else {
    counters.failedLoads.fetch_add(1, std::memory_order_relaxed);
    std::printf("standin: load failed, cannot read %s\n", Utf8(path).c_str());
  }
  DebugHandler& debug = *game.debugHandler;
  // Only a loaded game records or plays input.
  if (loaded && debug.recordAtLoad) StartInputRecorder(*game.engine->input->lowLevel, debug.inputFile.Text());
  if (loaded && debug.playAtLoad) StartInputPlayback(*game.engine->input->lowLevel, debug.inputFile.Text());
  // Cleared after a failed load too, so a request to record or play does not carry over to the
  // next load.
  debug.recordAtLoad = 0;
  debug.playAtLoad = 0;
  debug.armed = 0;
}

}  // namespace

// Returns true on each tick that a load takes up, the finishing one included, and false when none
// is pending. With loadTicks at 5, four calls show progress and the fifth finishes; at 1 or less,
// the first call finishes.
bool RunLoadStep() {
  GameObject& game = *CurrentGameObject();
  SaveHandler& handler = *game.saveHandler;
  std::wstring path;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (handler.loadState == 0) return false;
    const int done = ++g_load.ticks;
    DebugHandler& debug = *game.debugHandler;
    debug.armed = debug.recordAtLoad || debug.playAtLoad ? 1 : 0;
    const int total = CurrentRun().options.loadTicks;
    if (done < total) {
      ShowProgress(handler, *game.loadScreen, done, total);
      return true;
    }
    // The save folder string as it is now, at the end of the load.
    path = g_load.gameFolder + handler.folder.Text() + g_load.path;
    ClearProgress(handler, *game.loadScreen);
    game.loadScreen->progress = static_cast<std::uint8_t>(done);
  }
  // Runs outside the lock, so reading the file does not hold up other threads that need it.
  // loadState is still nonzero here, so a load requested meanwhile is refused.
  FinishLoad(game, path);
  handler.loadState = 0;
  return true;
}

// Call only once the game object exists. The name is relative: the save function puts the game
// folder and the save folder in front of it.
void SaveFromGame(const std::wstring& name) {
  GameObject* game = CurrentGameObject();
  // Kept for the run: the engine may still point at a path it was given.
  HostWString* path = new HostWString();
  AssignHostString(*path, name);
  game_SaveGameToFile(game->saveHandler, path, 0);
}

void PrintSavePaths() {
  std::lock_guard<std::mutex> lock(g_lock);
  for (const std::wstring& path : g_savePaths) std::printf("standin: saved %s\n", Utf8(path).c_str());
}

}  // namespace standin

using namespace standin;

// SaveGameToFile's body after its prologue.
extern "C" bool game_SaveGameToFileAt(SaveHandler* handler, const HostWString* path, std::uint8_t /*flag*/) {
  GameObject* game = CurrentGameObject();
  if (!game || !handler || !path) return false;
  const std::wstring full = game->folder.Text() + handler->folder.Text() + path->Text();
  const Camera& camera = MainCamera(*game->engine);
  SavedState state;
  state.gameClock = game->engine->gameClock;
  std::copy(std::begin(camera.position), std::end(camera.position), state.position);
  state.yaw = camera.yaw;
  state.pitch = camera.pitch;
  if (!WriteText(full, FormatSave(state))) {
    std::printf("standin: cannot save %s\n", Utf8(full).c_str());
    return false;
  }
  // Taken only after the file is written, so the list and the counter cover complete saves and the
  // disk work runs unlocked.
  std::lock_guard<std::mutex> lock(g_lock);
  g_savePaths.push_back(full);
  CurrentRun().counters.saves.fetch_add(1, std::memory_order_relaxed);
  return true;
}

// LoadGameFromFile's body after its prologue, with the game object its
// prologue read from the game's global.
extern "C" bool game_LoadGameFromFileAt(SaveHandler* handler, const HostWString* path, GameObject* game) {
  // Held across both the test of loadState and its change, so of two simultaneous requests only
  // one is accepted.
  std::lock_guard<std::mutex> lock(g_lock);
  if (CurrentRun().options.refuseLoads || !game || !handler || !path || handler->loadState != 0) {
    CurrentRun().counters.refusedLoads.fetch_add(1, std::memory_order_relaxed);
    return false;
  }
  // The tick count restarts at 0, so the first load step is tick 1. True from here means the load
  // was accepted; the file has not been opened yet.
  g_load = {game->folder.Text(), path->Text(), 0};
  ClearProgress(*handler, *game->loadScreen);
  handler->busy = 1;
  handler->waitA = 1;
  handler->loadState = 1;
  return true;
}
