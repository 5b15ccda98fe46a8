// The DXGI present path inside the stand-in game under wine. Mesa offers
// neither GL sharing extension, so with a window the set-up ends at the method
// choice and every frame goes to the game's own swap; without a GL context it
// waits; with Mode native no Direct3D module is ever loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/game_folder.h"
#include "tests/e2e/in_game_test.h"

namespace tamrisk::testing {
namespace {

// Logged before the GL driver is asked for anything: the run without a GL context has this line
// too, so it proves the hook and not a working swapchain.
const char kInstalled[] =
    "[INFO] Present: through a DXGI flip-model swapchain of the plugin's own, set up at the first frame";
// The one line the tests expect to contain "DXGI present"; counting that text shows that the
// warning is not repeated for each frame.
const char kNotUsed[] =
    "[WARN] DXGI present not used: the GL driver has neither GL_EXT_memory_object_win32 with keyed mutexes nor "
    "WGL_NV_DX_interop2";
// With all three modules absent, the run never got as far as loading Direct3D.
const char kNoModules[] =
    "[INFO] DXGI modules (present path hint): dxgi.dll absent, d3d11.dll absent, d3d12.dll absent";

class PresentInGame : public InGameTest {
 protected:
  // The ini text opens its own section, as it follows the [Probe] keys. Reports come every second,
  // so a linger of 2100 ms leaves room for two after the last frame.
  void Run(const std::string& ini, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + ini, L"--startup-ms 700 " + arguments);
  }
};

TEST_F(PresentInGame, MesaHasNoSharingSoEveryFrameGoesToTheGame) {
  Run("[Present]\r\nMode=dxgi\r\n", L"--window 1 --frames 180 --rate 120 --linger-ms 2100");
  EXPECT_TRUE(HasLine(log_, kInstalled)) << Log();
  EXPECT_EQ(CountContaining(log_, "DXGI present"), 1u) << Log();
  EXPECT_TRUE(HasLine(log_, kNotUsed)) << Log();
  EXPECT_NE(FindLine(log_, "[INFO]   present [dxgi fallback to GL]: 0 frames, us per frame: GL copy 0.0, D3D copy and "
                           "Present 0.0 | 0 resizes, 0 skipped (minimized)"),
            "")
      << Log();
  EXPECT_EQ(Field("presents"), 180) << run_.output;
  // Equal to the presents above: each frame reaches the game's own swap once, neither lost nor
  // swapped twice.
  EXPECT_EQ(Field("sdl_swaps"), 180) << run_.output;
  // The set-up ended before it needed Direct3D.
  EXPECT_TRUE(HasLine(log_, kNoModules)) << Log();
}

TEST_F(PresentInGame, WithoutAGlContextSetUpWaits) {
  Run("[Present]\r\nMode=dxgi\r\n", L"--frames 180 --rate 120 --linger-ms 2100");
  EXPECT_TRUE(HasLine(log_, kInstalled)) << Log();
  // No refusal yet, since the method is chosen only once a context exists; the report says "not
  // set up yet" instead of "fallback".
  EXPECT_EQ(CountContaining(log_, "DXGI present"), 0u) << Log();
  EXPECT_NE(FindLine(log_, "[INFO]   present [dxgi not set up yet]: 0 frames"), "") << Log();
  EXPECT_EQ(Field("sdl_swaps"), 180) << run_.output;
}

TEST_F(PresentInGame, OnTheRenderThread) {
  Run("[Present]\r\nMode=dxgi\r\n[RenderThread]\r\nEnabled=1\r\n",
      L"--window 1 --frames 240 --rate 120 --render-gl 4 --linger-ms 2100");
  EXPECT_NE(FindLine(log_, "[INFO] Render thread: context to the render thread (1), "), "") << Log();
  // Still one warning when the frames are presented from the render thread.
  EXPECT_EQ(CountContaining(log_, "DXGI present"), 1u) << Log();
  EXPECT_TRUE(HasLine(log_, kNotUsed)) << Log();
  EXPECT_NE(FindLine(log_, "[INFO]   present [dxgi fallback to GL]: "), "") << Log();
  EXPECT_EQ(Field("presents"), 240) << run_.output;
  EXPECT_EQ(Field("sdl_swaps"), 240) << run_.output;
}

TEST_F(PresentInGame, ADroppedSdlExportIsRefused) {
  // Either export missing refuses the whole hook, and the error names both, so the two runs expect
  // the same line.
  for (const wchar_t* name : {L"SDL_GL_SwapWindow", L"SDL_GL_DeleteContext"}) {
    Run("[Present]\r\nMode=dxgi\r\n",
        L"--window 1 --frames 60 --rate 120 --linger-ms 1100 --drop-export " + std::wstring(name));
    EXPECT_TRUE(HasLine(log_, "[ERROR] Present: DXGI swapchain not hooked: SDL2.dll's SDL_GL_SwapWindow or "
                              "SDL_GL_DeleteContext not found"))
        << Log();
    EXPECT_EQ(CountContaining(log_, "present [dxgi"), 0u) << Log();
    // The refusal costs the game nothing: all 60 frames are still presented.
    EXPECT_EQ(Field("presents"), 60) << run_.output;
  }
}

TEST_F(PresentInGame, NativeModeLoadsNoDirect3d) {
  Run("[Present]\r\nMode=native\r\n", L"--window 1 --frames 120 --rate 120 --linger-ms 2100");
  // The first letter is left out so that both "Present: " and "present: " would be caught.
  EXPECT_EQ(CountContaining(log_, "resent: "), 0u) << Log();  // no install line
  EXPECT_EQ(CountContaining(log_, "present [dxgi"), 0u) << Log();
  EXPECT_TRUE(HasLine(log_, kNoModules)) << Log();
  EXPECT_EQ(Field("sdl_swaps"), 120) << run_.output;
}

}  // namespace
}  // namespace tamrisk::testing
