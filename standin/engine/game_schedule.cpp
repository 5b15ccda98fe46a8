/*
 * Compares the run's time with the times in the options and carries out what is due. Saves, flips
 * and the unfocus hint happen once each, remembered in flags, while the pause byte is written at
 * each call when a menu time is set.
 */
#include "standin/engine/game_schedule.h"

#include <vector>

#include "standin/engine/run_state.h"
#include "standin/engine/save_handler.h"
#include "standin/sdl2/sdl_api.h"

namespace standin {
namespace {

// Main thread only. Indexes into the options' lists of the events done.
std::vector<bool> g_savesDone;
std::vector<bool> g_flipsDone;
bool g_unfocused = false;

}  // namespace

void RunScheduledEvents(Engine& engine, double runSeconds) {
  const Options& options = CurrentRun().options;
  g_savesDone.resize(options.gameSaves.size());
  g_flipsDone.resize(options.flipLimitFps.size());
  for (size_t i = 0; i < options.gameSaves.size(); ++i) {
    if (g_savesDone[i] || runSeconds < options.gameSaves[i].seconds) continue;
    g_savesDone[i] = true;
    SaveFromGame(options.gameSaves[i].name);
  }
  for (size_t i = 0; i < options.flipLimitFps.size(); ++i) {
    // Two times that fall between the same two ticks both flip in this call, so a limitFps of 1
    // goes to 0 and back to 1.
    if (g_flipsDone[i] || runSeconds < options.flipLimitFps[i]) continue;
    g_flipsDone[i] = true;
    engine.limitFps = engine.limitFps ? 0 : 1;
  }
  if (options.unfocusAt && !g_unfocused && runSeconds >= *options.unfocusAt) {
    g_unfocused = true;
    SDL_SetHint(kStandinUnfocusedHint, "1");
  }
  if (options.menuOpen) {
    // The start is included and the end is not.
    const bool open = runSeconds >= options.menuOpen->from && runSeconds < options.menuOpen->to;
    CurrentGameObject()->debugHandler->paused = open ? 1 : 0;
  }
}

}  // namespace standin
