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

struct SDL_Keysym {
  std::int32_t scancode;            // SDL_Scancode
  std::int32_t sym;                 // SDL_Keycode
  std::uint16_t mod;
  std::uint32_t unused;
};

struct SDL_KeyboardEvent {
  std::uint32_t type;               // SDL_KEYDOWN or SDL_KEYUP
  std::uint32_t timestamp;          // SDL_GetTicks
  std::uint32_t windowID;
  std::uint8_t state;               // 1 pressed, 0 released
  std::uint8_t repeat;
  std::uint8_t padding2;
  std::uint8_t padding3;
  SDL_Keysym keysym;                // 16
};

// Events are 56 bytes in SDL 2; the first 32-bit field is the type.
union SDL_Event {
  std::uint32_t type;
  SDL_KeyboardEvent key;
  std::uint8_t padding[56];
};

static_assert(sizeof(SDL_Event) == 56 && sizeof(SDL_KeyboardEvent) == 32);

inline constexpr std::uint32_t SDL_KEYDOWN = 0x300;
inline constexpr std::uint32_t SDL_KEYUP = 0x301;

inline constexpr std::uint32_t SDL_INIT_VIDEO = 0x20;
inline constexpr std::uint32_t SDL_WINDOW_OPENGL = 0x2;
inline constexpr std::uint32_t SDL_WINDOW_SHOWN = 0x4;
inline constexpr std::uint32_t SDL_WINDOW_HIDDEN = 0x8;
inline constexpr std::uint32_t SDL_WINDOW_MINIMIZED = 0x40;
inline constexpr std::uint32_t SDL_WINDOW_INPUT_FOCUS = 0x200;
inline constexpr std::uint32_t SDL_WINDOW_MOUSE_FOCUS = 0x400;
inline constexpr int SDL_GL_SHARE_WITH_CURRENT_CONTEXT = 22;

// Hint "STANDIN_WINDOW" = "1" (set before SDL_CreateWindow): real windows and
// WGL contexts instead of bookkeeping only.
inline constexpr char kStandinWindowHint[] = "STANDIN_WINDOW";
// Hint "STANDIN_FAIL_SHARED_CONTEXT" = "1": SDL_GL_CreateContext fails while
// SDL_GL_SHARE_WITH_CURRENT_CONTEXT is set and a context is current.
inline constexpr char kStandinFailSharedContextHint[] = "STANDIN_FAIL_SHARED_CONTEXT";
// Hint "STANDIN_FAIL_OFFTHREAD_CURRENT" = "1": SDL_GL_MakeCurrent with a
// context fails on any thread but the one that created the window.
inline constexpr char kStandinFailOffthreadCurrentHint[] = "STANDIN_FAIL_OFFTHREAD_CURRENT";
// Hint "STANDIN_UNFOCUSED" = "1": from then on every window is hidden,
// minimized and without input or mouse focus, and no window has the focus.
inline constexpr char kStandinUnfocusedHint[] = "STANDIN_UNFOCUSED";

struct SDL_version {
  std::uint8_t major, minor, patch;
};

// SDL 2's SDL_SysWMinfo as far as Windows goes (handles as void*).
inline constexpr int SDL_SYSWM_WINDOWS = 1;
struct SDL_SysWMinfo {
  SDL_version version;
  int subsystem;
  union {
    struct {
      void* window;  // HWND
      void* hdc;
      void* hinstance;
    } win;
    std::uint8_t dummy[64];
  } info;
};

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
// Real windows only: the window's handles (SDL_FALSE, 0, for bookkeeping windows).
STANDIN_SDL_API int SDL_GetWindowWMInfo(SDL_Window* window, SDL_SysWMinfo* info);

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
// Not in SDL: 1 when the WGL context current on the calling thread is context's
// own or one created to share its objects (directly or through another), else 0.
STANDIN_SDL_API int StandinSDL_GL_CurrentSharesWith(SDL_GLContext context);
