#pragma once
#include <windows.h>

namespace standin {

// Like an ASI loader: maps every *.asi file beside the executable; returns how many loaded.
int LoadAsiPlugins();

}  // namespace standin
