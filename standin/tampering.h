#pragma once
// Changes to the game's own code made before the plugins load, so tests can
// present a foreign build or another mod's hooks.
#include <string>

#include "standin/options.h"

namespace standin {

// Applies the byte patches, the other mod's hooks and the hidden exports; false
// with a message when one cannot be applied.
bool ApplyTampering(const Options& options, std::wstring& error);

// Prints "dump 0xRVA: XX XX ..." for each requested range of the image.
void PrintDumps(const Options& options);

}  // namespace standin
