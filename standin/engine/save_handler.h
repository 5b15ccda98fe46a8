#pragma once
// cLuxSaveHandler's saving and loading. SaveGameToFile (RVA 0x29BEE0) writes
// the camera pose and the game clock to the game's folder string + the save
// folder string + the path. LoadGameFromFile (RVA 0x292500) starts a load
// that runs over --load-ticks ticks with the load state (+632) non-zero; the
// game's folder string is taken when the load is asked for, the save folder
// string only when it ends, when the file is read and the pose and clock are
// set back. The end of a load also starts the input recorder when the debug
// handler armed it.
#include <string>

#include "standin/engine/engine_objects.h"

namespace standin {

// At the start of each tick: moves a running load on. True while a load runs
// (the world stands still meanwhile).
bool RunLoadStep();

// The game saves by itself through SaveGameToFile's site (a bare name: it
// lands in the game's save folder).
void SaveFromGame(const std::wstring& name);

// One line "standin: saved PATH" per save file written, in order.
void PrintSavePaths();

}  // namespace standin
