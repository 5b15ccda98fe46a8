#pragma once
// A RivaTuner Statistics Server stand-in: the "RTSSSharedMemoryV2" mapping as
// the server publishes it, or as a broken or hostile process might.
#include <string>

#include "standin/options.h"

namespace standin {

// Creates the mapping for kind (nothing for kNone) and keeps it for the rest of
// the process; false with a message when it cannot be created or already exists.
bool CreateRtssMapping(RtssKind kind, std::wstring& error);

}  // namespace standin
