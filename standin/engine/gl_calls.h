#pragma once
// Every GL call the game makes goes through Gl(), which counts the calls made
// while the calling thread's current WGL context is not a right one: the
// game's own context for drawing, presenting and its context's state; for
// uploads and harmless queries also a context that shares the game's objects.
// A plugin that moves the game's context to a thread of its own must leave
// the game no call on the wrong context.
namespace standin {

enum class GlContext {
  kGame,     // only the game's context
  kSharing,  // the game's context or one sharing its objects
};

// On the main thread once the game's context is current there: notes it (an
// SDL_GLContext of the game's SDL2.dll) as the game's.
void SetGameGlContext(void* sdlContext);

// Counts one GL operation made on the calling thread (a wrong-context call
// when the current context is not right for need).
void NoteGlCall(GlContext need);

template <typename Function, typename... Args>
auto Gl(GlContext need, Function function, Args... args) {
  NoteGlCall(need);
  return function(args...);
}

}  // namespace standin
