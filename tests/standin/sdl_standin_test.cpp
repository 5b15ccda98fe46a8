// The stand-in SDL2.dll: the exports a plugin looks up by name, and the GL
// context rules it relies on.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>

#include "tests/standin/game_paths.h"

namespace standin_test {
namespace {

class StandinSdl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = LoadLibraryW((GameDir() + L"/SDL2.dll").c_str()); }
  void SetUp() override { ASSERT_NE(module_, nullptr); }
  template <typename T>
  static T Get(const char* name) {
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
  }
  static HMODULE module_;
};
HMODULE StandinSdl::module_ = nullptr;

TEST_F(StandinSdl, ExportsWhatPluginsLookUp) {
  for (const char* name :
       {"SDL_GL_SwapWindow", "SDL_GL_DeleteContext", "SDL_GL_GetCurrentWindow", "SDL_GL_GetCurrentContext",
        "SDL_GL_MakeCurrent", "SDL_GL_CreateContext", "SDL_GL_SetAttribute", "SDL_GL_GetAttribute", "SDL_GetError",
        "SDL_GetWindowFlags", "SDL_GetMouseFocus", "SDL_GetKeyboardFocus", "SDL_GetTicks", "SDL_PushEvent",
        "SDL_GetWindowID"}) {
    EXPECT_NE(GetProcAddress(module_, name), nullptr) << name;
  }
}

TEST_F(StandinSdl, ContextIsCurrentOnOneThreadAtATime) {
  using CreateWindowFn = void* (*)(const char*, int, int, int, int, unsigned);
  using CreateContextFn = void* (*)(void*);
  using MakeCurrentFn = int (*)(void*, void*);
  using GetCurrentFn = void* (*)();
  using SetAttributeFn = int (*)(int, int);
  auto createWindow = Get<CreateWindowFn>("SDL_CreateWindow");
  auto createContext = Get<CreateContextFn>("SDL_GL_CreateContext");
  auto makeCurrent = Get<MakeCurrentFn>("SDL_GL_MakeCurrent");
  auto currentContext = Get<GetCurrentFn>("SDL_GL_GetCurrentContext");
  auto currentWindow = Get<GetCurrentFn>("SDL_GL_GetCurrentWindow");
  auto setAttribute = Get<SetAttributeFn>("SDL_GL_SetAttribute");
  ASSERT_TRUE(createWindow && createContext && makeCurrent && currentContext && currentWindow && setAttribute);

  void* window = createWindow("test", 0, 0, 64, 64, 2);
  void* context = createContext(window);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(currentContext(), context);
  EXPECT_EQ(currentWindow(), window);

  // Current here: another thread cannot take it until it is released.
  int whileHeld = 0, afterRelease = 0;
  void* sharedSeenOnOtherThread = nullptr;
  std::thread([&] { whileHeld = makeCurrent(window, context); }).join();
  EXPECT_NE(whileHeld, 0);
  EXPECT_EQ(makeCurrent(nullptr, nullptr), 0);
  EXPECT_EQ(currentContext(), nullptr);
  std::thread([&] {
    afterRelease = makeCurrent(window, context);
    setAttribute(22, 1);  // SDL_GL_SHARE_WITH_CURRENT_CONTEXT
    sharedSeenOnOtherThread = createContext(window);
    setAttribute(22, 0);
    makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(afterRelease, 0);
  EXPECT_NE(sharedSeenOnOtherThread, nullptr);
  EXPECT_NE(sharedSeenOnOtherThread, context);
}

// The failure hints: a shared context cannot be created, and a context cannot
// be made current off the window's thread; each failure leaves a message.
TEST_F(StandinSdl, HintsMakeSharingAndOffThreadMovesFail) {
  using CreateWindowFn = void* (*)(const char*, int, int, int, int, unsigned);
  using CreateContextFn = void* (*)(void*);
  using MakeCurrentFn = int (*)(void*, void*);
  using GetCurrentFn = void* (*)();
  using SetIntFn = int (*)(int, int);
  using SetHintFn = int (*)(const char*, const char*);
  using GetErrorFn = const char* (*)();
  auto createWindow = Get<CreateWindowFn>("SDL_CreateWindow");
  auto createContext = Get<CreateContextFn>("SDL_GL_CreateContext");
  auto makeCurrent = Get<MakeCurrentFn>("SDL_GL_MakeCurrent");
  auto currentContext = Get<GetCurrentFn>("SDL_GL_GetCurrentContext");
  auto setAttribute = Get<SetIntFn>("SDL_GL_SetAttribute");
  auto setHint = Get<SetHintFn>("SDL_SetHint");
  auto getError = Get<GetErrorFn>("SDL_GetError");
  ASSERT_TRUE(createWindow && createContext && makeCurrent && currentContext && setAttribute && setHint && getError);

  void* window = createWindow("test", 0, 0, 64, 64, 2);
  void* context = createContext(window);
  ASSERT_NE(context, nullptr);

  setHint("STANDIN_FAIL_SHARED_CONTEXT", "1");
  setAttribute(22, 1);  // SDL_GL_SHARE_WITH_CURRENT_CONTEXT
  EXPECT_EQ(createContext(window), nullptr);
  EXPECT_NE(std::string(getError()).find("STANDIN_FAIL_SHARED_CONTEXT"), std::string::npos) << getError();
  EXPECT_EQ(currentContext(), context) << "the current context stays";
  setHint("STANDIN_FAIL_SHARED_CONTEXT", "0");
  void* shared = createContext(window);
  EXPECT_NE(shared, nullptr);
  setAttribute(22, 0);
  EXPECT_EQ(makeCurrent(window, context), 0);
  EXPECT_EQ(makeCurrent(nullptr, nullptr), 0);

  setHint("STANDIN_FAIL_OFFTHREAD_CURRENT", "1");
  int offThread = 0, released = -1;
  std::string offThreadError;
  std::thread([&] {
    offThread = makeCurrent(window, context);
    offThreadError = getError();
    released = makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_NE(offThread, 0);
  EXPECT_NE(offThreadError.find("STANDIN_FAIL_OFFTHREAD_CURRENT"), std::string::npos) << offThreadError;
  EXPECT_EQ(released, 0) << "releasing is always allowed";
  EXPECT_EQ(makeCurrent(window, context), 0) << "the window's own thread may";
  EXPECT_EQ(makeCurrent(nullptr, nullptr), 0);
  setHint("STANDIN_FAIL_OFFTHREAD_CURRENT", "0");
  std::thread([&] {
    offThread = makeCurrent(window, context);
    makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(offThread, 0);
}

// With a real window (needs a display) a context is its WGL handle, as SDL 2
// on Windows returns it: the value wglGetCurrentContext gives, and every call
// that takes a context accepts it.
TEST_F(StandinSdl, RealWindowContextsAreWglHandles) {
  using CreateWindowFn = void* (*)(const char*, int, int, int, int, unsigned);
  using CreateContextFn = void* (*)(void*);
  using MakeCurrentFn = int (*)(void*, void*);
  using GetCurrentFn = void* (*)();
  using SetIntFn = int (*)(int, int);
  using SetHintFn = int (*)(const char*, const char*);
  using DeleteContextFn = void (*)(void*);
  using SharesWithFn = int (*)(void*);
  using WglCurrentFn = HGLRC(WINAPI*)();
  auto createWindow = Get<CreateWindowFn>("SDL_CreateWindow");
  auto createContext = Get<CreateContextFn>("SDL_GL_CreateContext");
  auto makeCurrent = Get<MakeCurrentFn>("SDL_GL_MakeCurrent");
  auto currentContext = Get<GetCurrentFn>("SDL_GL_GetCurrentContext");
  auto setAttribute = Get<SetIntFn>("SDL_GL_SetAttribute");
  auto setHint = Get<SetHintFn>("SDL_SetHint");
  auto deleteContext = Get<DeleteContextFn>("SDL_GL_DeleteContext");
  auto sharesWith = Get<SharesWithFn>("StandinSDL_GL_CurrentSharesWith");
  auto wglCurrent = reinterpret_cast<WglCurrentFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"opengl32.dll"), "wglGetCurrentContext")));
  ASSERT_TRUE(createWindow && createContext && makeCurrent && currentContext && setAttribute && setHint &&
              deleteContext && sharesWith && wglCurrent);

  setHint("STANDIN_WINDOW", "1");
  void* window = createWindow("test", 0, 0, 64, 64, 2);
  setHint("STANDIN_WINDOW", "0");
  ASSERT_NE(window, nullptr) << "needs a display";
  void* game = createContext(window);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game, static_cast<void*>(wglCurrent()));
  EXPECT_EQ(currentContext(), game);

  setAttribute(22, 1);  // SDL_GL_SHARE_WITH_CURRENT_CONTEXT
  void* shared = createContext(window);
  setAttribute(22, 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, static_cast<void*>(wglCurrent()));
  EXPECT_EQ(sharesWith(game), 1) << "the shared context is current";

  // Another thread takes the game's context by its handle.
  int taken = -1;
  void* seen = nullptr;
  std::thread([&] {
    taken = makeCurrent(window, game);
    seen = wglCurrent();
    makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(seen, game);

  EXPECT_EQ(makeCurrent(window, game), 0);
  EXPECT_EQ(static_cast<void*>(wglCurrent()), game);
  deleteContext(shared);
  EXPECT_NE(makeCurrent(window, shared), 0) << "a deleted context's handle names nothing";
  EXPECT_EQ(currentContext(), game);
  deleteContext(game);
  EXPECT_EQ(currentContext(), nullptr) << "deleting the current context releases it";
  EXPECT_EQ(wglCurrent(), nullptr);
}

}  // namespace
}  // namespace standin_test
