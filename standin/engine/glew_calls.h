#pragma once
// GLEW in the game: glewInit at the moment --glew-init names, and calls
// through GLEW's variables (each one that is set) in every RenderAll and on
// the call worker.
#include <cstdint>

namespace standin {

enum class GlewMoment { kBeforePlugins, kLoopStart };
enum class GlewCaller { kRender, kWorker };

// Calls glewInit when --glew-init asks for it at this moment.
void InitGlewAt(GlewMoment moment);

// One call through each variable that is not null.
void CallGlewPointers(GlewCaller caller);

struct GlewCounts {
  std::uint64_t inits = 0;    // glewInit calls the game made
  std::uint64_t render = 0;   // calls it made through the variables in RenderAll
  std::uint64_t worker = 0;   // and on the call worker
  std::uint64_t reached = 0;  // calls that reached glew32.dll's functions
};
GlewCounts ReadGlewCounts();

}  // namespace standin
