#pragma once
// The part of SDL2's C interface that the stand-in game uses, as exported by
// the stand-in SDL2.dll (same names and signatures as SDL 2).
#include <cstdint>

#ifdef STANDIN_SDL2_BUILD
#define STANDIN_SDL_API extern "C" __declspec(dllexport)
#else
#define STANDIN_SDL_API extern "C" __declspec(dllimport)
#endif

struct SDL_Window;
using SDL_GLContext = void*;

// Events are 56 bytes in SDL 2; the first 32-bit field is the type.
union SDL_Event {
  std::uint32_t type;
  std::uint8_t padding[56];
};

inline constexpr std::uint32_t SDL_INIT_VIDEO = 0x20;
inline constexpr std::uint32_t SDL_WINDOW_OPENGL = 0x2;
inline constexpr std::uint32_t SDL_WINDOW_SHOWN = 0x4;
inline constexpr std::uint32_t SDL_WINDOW_INPUT_FOCUS = 0x200;
inline constexpr std::uint32_t SDL_WINDOW_MOUSE_FOCUS = 0x400;
inline constexpr int SDL_GL_SHARE_WITH_CURRENT_CONTEXT = 22;

// Hint "STANDIN_WINDOW" = "1" (set before SDL_CreateWindow): real windows and
// WGL contexts instead of bookkeeping only.
inline constexpr char kStandinWindowHint[] = "STANDIN_WINDOW";

STANDIN_SDL_API int SDL_SetHint(const char* name, const char* value);
STANDIN_SDL_API int SDL_Init(std::uint32_t flags);
STANDIN_SDL_API void SDL_Quit();
STANDIN_SDL_API const char* SDL_GetError();
STANDIN_SDL_API std::uint32_t SDL_GetTicks();
STANDIN_SDL_API void SDL_Delay(std::uint32_t ms);

STANDIN_SDL_API SDL_Window* SDL_CreateWindow(const char* title, int x, int y, int w, int h, std::uint32_t flags);
STANDIN_SDL_API void SDL_DestroyWindow(SDL_Window* window);
STANDIN_SDL_API std::uint32_t SDL_GetWindowID(SDL_Window* window);
STANDIN_SDL_API std::uint32_t SDL_GetWindowFlags(SDL_Window* window);
STANDIN_SDL_API SDL_Window* SDL_GetMouseFocus();
STANDIN_SDL_API SDL_Window* SDL_GetKeyboardFocus();

STANDIN_SDL_API int SDL_PollEvent(SDL_Event* event);
STANDIN_SDL_API int SDL_PushEvent(SDL_Event* event);

STANDIN_SDL_API int SDL_GL_SetAttribute(int attribute, int value);
STANDIN_SDL_API int SDL_GL_GetAttribute(int attribute, int* value);
STANDIN_SDL_API SDL_GLContext SDL_GL_CreateContext(SDL_Window* window);
STANDIN_SDL_API int SDL_GL_MakeCurrent(SDL_Window* window, SDL_GLContext context);
STANDIN_SDL_API SDL_Window* SDL_GL_GetCurrentWindow();
STANDIN_SDL_API SDL_GLContext SDL_GL_GetCurrentContext();
STANDIN_SDL_API void SDL_GL_DeleteContext(SDL_GLContext context);
STANDIN_SDL_API void SDL_GL_SwapWindow(SDL_Window* window);

// Not in SDL: how many frames reached this DLL's SDL_GL_SwapWindow for the window.
STANDIN_SDL_API std::uint64_t StandinSDL_GetSwapCount(SDL_Window* window);
