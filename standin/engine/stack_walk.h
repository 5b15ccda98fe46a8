#pragma once
// Whether unwinding works through the game's assembler frames: stack walks
// (samplers, crash handlers, exceptions) depend on their unwind data.
#include <initializer_list>

namespace standin {

// True when a stack walk from the caller meets a frame in each of the given
// functions, in that order and one right after the other (innermost first).
bool StackWalkPassesThrough(std::initializer_list<const void*> functions);

}  // namespace standin
