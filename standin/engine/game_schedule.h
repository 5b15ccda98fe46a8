#pragma once
// What happens at set times of a run, checked at the start of each tick: the
// game's own saves (--game-save), the pause menu (--menu-open), another
// mod flipping the LimitFPS byte (--flip-limit-fps) and the window put away
// (--unfocus-at).
#include "standin/engine/engine_objects.h"

namespace standin {

// runSeconds: time since the loop started.
void RunScheduledEvents(Engine& engine, double runSeconds);

}  // namespace standin
