#pragma once
// What the stand-in Newton received over the whole run (all worlds): the
// thread counts, solver, friction and platform the game (or a plugin between
// them) passed on, the thread indices callbacks ran with, and the updates.
#include "standin/newton/newton_api.h"

namespace standin_newton {

void NoteThreadsSet(int threads);
void NoteSolver(int model);
void NoteFriction(int model);
void NotePlatform(int mode);
void NoteThreadIndex(int index);
void NoteUpdate(int threads);
ReceivedLog ReadReceivedLog();

}  // namespace standin_newton
