#pragma once
// The one line the game prints when its run is over, for tests to read.
#include "standin/engine/engine_objects.h"

namespace standin {

void PrintSummary(const Engine& engine, int pluginsLoaded);

}  // namespace standin
