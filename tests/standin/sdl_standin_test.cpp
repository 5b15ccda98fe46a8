// The stand-in SDL2.dll: the exports a plugin looks up by name, and the GL
// context rules it relies on.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/standin/game_paths.h"

namespace standin_test {
namespace {

// The stand-in's calls the tests make, looked up by name as a plugin does.
struct SdlCalls {
  // Windows and contexts are opaque pointers throughout; the tests only compare them and pass them
  // back.
  void* (*createWindow)(const char*, int, int, int, int, unsigned) = nullptr;
  void* (*createContext)(void*) = nullptr;
  int (*makeCurrent)(void*, void*) = nullptr;
  void* (*currentContext)() = nullptr;
  void* (*currentWindow)() = nullptr;
  int (*setAttribute)(int, int) = nullptr;
  int (*setHint)(const char*, const char*) = nullptr;
  const char* (*getError)() = nullptr;
  void (*deleteContext)(void*) = nullptr;
  // Returns 1 when the calling thread's current context shares with the one given.
  int (*sharesWith)(void*) = nullptr;
  unsigned (*windowFlags)(void*) = nullptr;
  void* (*mouseFocus)() = nullptr;
  void* (*keyboardFocus)() = nullptr;
  // Events cross this interface as untyped buffers of 56 bytes, for pushing and polling alike.
  int (*pushEvent)(void*) = nullptr;
  int (*pollEvent)(void*) = nullptr;
};

// While this attribute is 1, createContext makes a context that shares with the current one. The
// setting outlives the call, so the tests put it back to 0 for the contexts that follow.
constexpr int kShareWithCurrentContext = 22;  // SDL_GL_SHARE_WITH_CURRENT_CONTEXT

class StandinSdl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A failed load leaves module_ null, and each Take then stores null. The library is not
    // released afterwards, so the looked-up pointers hold for the rest of the process.
    module_ = LoadLibraryW((GameDir() + L"/SDL2.dll").c_str());
    Take(sdl_.createWindow, "SDL_CreateWindow");
    Take(sdl_.createContext, "SDL_GL_CreateContext");
    Take(sdl_.makeCurrent, "SDL_GL_MakeCurrent");
    Take(sdl_.currentContext, "SDL_GL_GetCurrentContext");
    Take(sdl_.currentWindow, "SDL_GL_GetCurrentWindow");
    Take(sdl_.setAttribute, "SDL_GL_SetAttribute");
    Take(sdl_.setHint, "SDL_SetHint");
    Take(sdl_.getError, "SDL_GetError");
    Take(sdl_.deleteContext, "SDL_GL_DeleteContext");
    Take(sdl_.sharesWith, "StandinSDL_GL_CurrentSharesWith");
    Take(sdl_.windowFlags, "SDL_GetWindowFlags");
    Take(sdl_.mouseFocus, "SDL_GetMouseFocus");
    Take(sdl_.keyboardFocus, "SDL_GetKeyboardFocus");
    Take(sdl_.pushEvent, "SDL_PushEvent");
    Take(sdl_.pollEvent, "SDL_PollEvent");
  }
  void SetUp() override {
    ASSERT_NE(module_, nullptr);
    // One missing export fails every test here, which lets the bodies call through the pointers
    // without checking them.
    ASSERT_TRUE(sdl_.createWindow && sdl_.createContext && sdl_.makeCurrent && sdl_.currentContext &&
                sdl_.currentWindow && sdl_.setAttribute && sdl_.setHint && sdl_.getError && sdl_.deleteContext &&
                sdl_.sharesWith && sdl_.windowFlags && sdl_.mouseFocus && sdl_.keyboardFocus && sdl_.pushEvent &&
                sdl_.pollEvent);
  }
  template <typename T>
  static void Take(T& slot, const char* name) {
    // T is deduced from the member, so the declaration in SdlCalls alone decides the signature a
    // name is called with.
    slot = module_ ? reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module_, name))) : nullptr;
  }
  static HMODULE module_;
  static SdlCalls sdl_;
};
HMODULE StandinSdl::module_ = nullptr;
SdlCalls StandinSdl::sdl_;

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
  void* window = sdl_.createWindow("test", 0, 0, 64, 64, 2);
  // Creating a context also makes it current on the calling thread, which the next checks confirm
  // and the attempt from another thread depends on.
  void* context = sdl_.createContext(window);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(sdl_.currentContext(), context);
  EXPECT_EQ(sdl_.currentWindow(), window);

  // Current here: another thread cannot take it until it is released.
  int whileHeld = 0, afterRelease = 0;
  void* sharedSeenOnOtherThread = nullptr;
  // Joining in the same statement ends the thread before its result is read, so the captured
  // locals need no lock.
  std::thread([&] { whileHeld = sdl_.makeCurrent(window, context); }).join();
  EXPECT_NE(whileHeld, 0);
  // Passing null for both releases the context, and the second thread can then take it.
  EXPECT_EQ(sdl_.makeCurrent(nullptr, nullptr), 0);
  EXPECT_EQ(sdl_.currentContext(), nullptr);
  std::thread([&] {
    afterRelease = sdl_.makeCurrent(window, context);
    // Sharing refers to the context current on this thread, so it must come after makeCurrent.
    sdl_.setAttribute(kShareWithCurrentContext, 1);
    sharedSeenOnOtherThread = sdl_.createContext(window);
    sdl_.setAttribute(kShareWithCurrentContext, 0);
    // Released before the thread ends, so that the context is not left current on a thread that no
    // longer exists.
    sdl_.makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(afterRelease, 0);
  EXPECT_NE(sharedSeenOnOtherThread, nullptr);
  EXPECT_NE(sharedSeenOnOtherThread, context);
}

// The failure hints: a shared context cannot be created, and a context cannot
// be made current off the window's thread; each failure leaves a message.
TEST_F(StandinSdl, HintsMakeSharingAndOffThreadMovesFail) {
  void* window = sdl_.createWindow("test", 0, 0, 64, 64, 2);
  void* context = sdl_.createContext(window);
  ASSERT_NE(context, nullptr);

  sdl_.setHint("STANDIN_FAIL_SHARED_CONTEXT", "1");
  sdl_.setAttribute(kShareWithCurrentContext, 1);
  EXPECT_EQ(sdl_.createContext(window), nullptr);
  EXPECT_NE(std::string(sdl_.getError()).find("STANDIN_FAIL_SHARED_CONTEXT"), std::string::npos) << sdl_.getError();
  EXPECT_EQ(sdl_.currentContext(), context) << "the current context stays";
  sdl_.setHint("STANDIN_FAIL_SHARED_CONTEXT", "0");
  // The share attribute is still 1, so this repeats the request that just failed, with only the
  // hint changed.
  void* shared = sdl_.createContext(window);
  EXPECT_NE(shared, nullptr);
  sdl_.setAttribute(kShareWithCurrentContext, 0);
  // Creating the shared context made it current, so the first one is selected again before it is
  // released.
  EXPECT_EQ(sdl_.makeCurrent(window, context), 0);
  // The context must be free before the next part. Otherwise the other thread would be refused
  // because it is held here, and the hint would not be what was tested.
  EXPECT_EQ(sdl_.makeCurrent(nullptr, nullptr), 0);

  sdl_.setHint("STANDIN_FAIL_OFFTHREAD_CURRENT", "1");
  // Both start at the opposite of what is expected, so a result that was never written fails its
  // check.
  int offThread = 0, released = -1;
  std::string offThreadError;
  std::thread([&] {
    offThread = sdl_.makeCurrent(window, context);
    // Copied on the thread that failed and before the release that follows, so a later call cannot
    // replace the message first.
    offThreadError = sdl_.getError();
    released = sdl_.makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_NE(offThread, 0);
  EXPECT_NE(offThreadError.find("STANDIN_FAIL_OFFTHREAD_CURRENT"), std::string::npos) << offThreadError;
  EXPECT_EQ(released, 0) << "releasing is always allowed";
  EXPECT_EQ(sdl_.makeCurrent(window, context), 0) << "the window's own thread may";
  EXPECT_EQ(sdl_.makeCurrent(nullptr, nullptr), 0);
  sdl_.setHint("STANDIN_FAIL_OFFTHREAD_CURRENT", "0");
  // The same call from a new thread succeeds once the hint is off, which ties the earlier failure
  // to the hint.
  std::thread([&] {
    offThread = sdl_.makeCurrent(window, context);
    sdl_.makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(offThread, 0);
}

// A pushed event comes out of the queue as it went in, behind what was there.
TEST_F(StandinSdl, PushedEventsArePolledWholeAndInOrder) {
  unsigned char drained[56];
  // Empties the queue of whatever was there before, such as events left by earlier tests, so that
  // the first poll after the pushes returns the first pushed event.
  while (sdl_.pollEvent(drained)) {
  }
  unsigned char first[56] = {}, second[56] = {};
  // The first buffer runs from 1 to 56 and the second from 200 down to 145. No value occurs twice,
  // so swapped, shifted or truncated events all show.
  for (int i = 0; i < 56; ++i) first[i] = static_cast<unsigned char>(i + 1), second[i] = static_cast<unsigned char>(200 - i);
  EXPECT_EQ(sdl_.pushEvent(first), 1);
  EXPECT_EQ(sdl_.pushEvent(second), 1);
  unsigned char polled[56] = {};
  ASSERT_EQ(sdl_.pollEvent(polled), 1);
  EXPECT_EQ(std::memcmp(polled, first, 56), 0);
  ASSERT_EQ(sdl_.pollEvent(polled), 1);
  EXPECT_EQ(std::memcmp(polled, second, 56), 0);
  // An empty queue returns 0, which also shows that each push added one event only.
  EXPECT_EQ(sdl_.pollEvent(polled), 0);
}

// The STANDIN_UNFOCUSED hint puts every window away: hidden and minimized, no
// shown or focus flag, and no window has the keyboard or the mouse focus.
TEST_F(StandinSdl, TheUnfocusedHintPutsTheWindowAway) {
  // The flags combine by OR: a shown window reads 0x2 | 0x4 | 0x600 = 0x606, and one put away
  // reads 0x2 | 0x8 | 0x40 = 0x4A.
  constexpr unsigned kOpenGl = 0x2, kShown = 0x4, kHidden = 0x8, kMinimized = 0x40, kFocus = 0x200 | 0x400;
  void* window = sdl_.createWindow("test", 0, 0, 64, 64, kOpenGl);
  ASSERT_NE(window, nullptr);
  // Kept as the value to compare with later instead of window, because an earlier test in the same
  // process may have created the window that has the focus.
  void* focus = sdl_.keyboardFocus();
  ASSERT_NE(focus, nullptr) << "the first window created has the focus";
  EXPECT_EQ(sdl_.mouseFocus(), focus);
  EXPECT_EQ(sdl_.windowFlags(window), kOpenGl | kShown | kFocus);
  sdl_.setHint("STANDIN_UNFOCUSED", "1");
  EXPECT_EQ(sdl_.windowFlags(window), kOpenGl | kHidden | kMinimized);
  EXPECT_EQ(sdl_.keyboardFocus(), nullptr);
  EXPECT_EQ(sdl_.mouseFocus(), nullptr);
  sdl_.setHint("STANDIN_UNFOCUSED", "0");
  EXPECT_EQ(sdl_.windowFlags(window), kOpenGl | kShown | kFocus);
  // Clearing the hint gives the focus back to the same window as before.
  EXPECT_EQ(sdl_.keyboardFocus(), focus);
}

// With a real window (needs a display) a context is its WGL handle, as SDL 2
// on Windows returns it: the value wglGetCurrentContext gives, and every call
// that takes a context accepts it.
TEST_F(StandinSdl, RealWindowContextsAreWglHandles) {
  using WglCurrentFn = HGLRC(WINAPI*)();
  auto wglCurrent = reinterpret_cast<WglCurrentFn>(
      reinterpret_cast<void*>(GetProcAddress(LoadLibraryW(L"opengl32.dll"), "wglGetCurrentContext")));
  ASSERT_NE(wglCurrent, nullptr);

  // The hint is on only while the window is created, so windows made by other tests are not
  // affected.
  sdl_.setHint("STANDIN_WINDOW", "1");
  void* window = sdl_.createWindow("test", 0, 0, 64, 64, 2);
  sdl_.setHint("STANDIN_WINDOW", "0");
  ASSERT_NE(window, nullptr) << "needs a display";
  void* game = sdl_.createContext(window);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game, static_cast<void*>(wglCurrent()));
  EXPECT_EQ(sdl_.currentContext(), game);

  sdl_.setAttribute(kShareWithCurrentContext, 1);
  void* shared = sdl_.createContext(window);
  sdl_.setAttribute(kShareWithCurrentContext, 0);
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared, static_cast<void*>(wglCurrent()));
  EXPECT_EQ(sdl_.sharesWith(game), 1) << "the shared context is current";

  // Another thread takes the game's context by its handle.
  int taken = -1;
  void* seen = nullptr;
  std::thread([&] {
    // This works because creating the shared context made that one current on the main thread,
    // which left the game's context free.
    taken = sdl_.makeCurrent(window, game);
    seen = wglCurrent();
    // Without this release the main thread could not take the context back below.
    sdl_.makeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(seen, game);

  EXPECT_EQ(sdl_.makeCurrent(window, game), 0);
  EXPECT_EQ(static_cast<void*>(wglCurrent()), game);
  sdl_.deleteContext(shared);
  // The refused call must not disturb the current context either, which the next line checks.
  EXPECT_NE(sdl_.makeCurrent(window, shared), 0) << "a deleted context's handle names nothing";
  EXPECT_EQ(sdl_.currentContext(), game);
  sdl_.deleteContext(game);
  EXPECT_EQ(sdl_.currentContext(), nullptr) << "deleting the current context releases it";
  EXPECT_EQ(wglCurrent(), nullptr);
}

}  // namespace
}  // namespace standin_test
