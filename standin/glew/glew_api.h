#pragma once
// The stand-in glew32.dll as the game sees it: GLEW hands out GL entry points
// as exported function-pointer variables (data, not functions), which
// glewInit fills. The game imports the variables themselves, so its import
// table holds their addresses, and calls through whatever they hold.
#include <cstdint>

#ifdef STANDIN_GLEW_BUILD
#define STANDIN_GLEW_DATA extern "C" __declspec(dllexport)
#define STANDIN_GLEW_API extern "C" __declspec(dllexport)
#else
#define STANDIN_GLEW_DATA extern "C" __declspec(dllimport)
#define STANDIN_GLEW_API extern "C" __declspec(dllimport)
#endif

using PFNGLGENBUFFERSPROC = void(__stdcall*)(int count, unsigned* buffers);
using PFNGLBINDBUFFERPROC = void(__stdcall*)(unsigned target, unsigned buffer);
using PFNGLUSEPROGRAMPROC = void(__stdcall*)(unsigned program);
using PFNGLACTIVETEXTUREPROC = void(__stdcall*)(unsigned texture);
using PFNWGLSWAPINTERVALEXTPROC = int(__stdcall*)(int interval);

// Null until glewInit.
STANDIN_GLEW_DATA PFNGLGENBUFFERSPROC __glewGenBuffers;
STANDIN_GLEW_DATA PFNGLBINDBUFFERPROC __glewBindBuffer;
STANDIN_GLEW_DATA PFNGLUSEPROGRAMPROC __glewUseProgram;
STANDIN_GLEW_DATA PFNGLACTIVETEXTUREPROC __glewActiveTexture;
STANDIN_GLEW_DATA PFNWGLSWAPINTERVALEXTPROC __wglewSwapIntervalEXT;

// Fills the variables with this DLL's functions (again on every call); 0 (GLEW_OK).
STANDIN_GLEW_API unsigned glewInit();

// Not in GLEW: the calls that reached this DLL's functions.
STANDIN_GLEW_API std::uint64_t StandinGlew_CallsReached();
