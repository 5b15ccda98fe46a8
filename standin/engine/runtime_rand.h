#pragma once
// The C runtime's rand as the game gets it: ucrtbase.dll's, loaded before the
// plugins (mingw links msvcrt, whose rand a plugin seeding ucrtbase's would not
// reach). The runtime keeps rand's state per thread.
namespace standin {

// Before the plugins load: load ucrtbase.dll and take its rand, unless asked
// not to (--no-ucrtbase), in which case the game draws from a fixed sequence
// of its own.
void LoadRuntimeRand(bool load);

// The next number, 0 to 32767.
int RuntimeRand();

}  // namespace standin
