#pragma once
// The game's objects with their fields at the supported build's offsets.
// These objects live for the whole run; what a frame may see freed (renderables,
// their resources, the effect and GUI storage) comes from the arena (arena.h).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "standin/engine/frustum.h"
#include "standin/engine/host_string.h"
#include "standin/engine/render_checks.h"

namespace standin {

struct LogicTimer {                 // hpl::cLogicTimer
  std::int64_t nextDue;             // 0: time of the next due tick, timer clock units (µs)
  double stepMicros;                // 8: step length
  std::uint8_t unused16[24];
  std::int32_t rate;                // 40: updates per second
  std::int32_t unused44;
  double timeScale;                 // 48: not above 0 counts as 1
  std::int32_t passLimit;           // 56: most updates in one engine-loop pass
  std::int32_t passCount;           // 60: updates asked for (while due) in this pass
};

// The block the camera points at from +1768.
struct CameraViewState {
  std::uint64_t tick;               // 0: the tick that last moved the camera
  std::uint8_t unused8[768];
};

struct Camera {                     // hpl::cCamera
  const void* const* vtable;
  std::uint8_t unused8[8];
  float position[3];                // 16
  std::uint8_t unused28[44];
  float yaw;                        // 72
  float pitch;                      // 76
  std::atomic<std::uint8_t> moved;  // 80: the frustum is out of date
  std::uint8_t unused81[15];
  Frustum frustum;                  // 96
  std::uint8_t unused196[1572];     // the rest of the view and projection state
  CameraViewState* viewState;       // 1768: a block of the camera's (776 bytes)
  std::uint8_t unused1776[16];
};

struct World;
struct Renderer;

// A list node of the game's circular lists (std::list: next, previous, value).
struct ListNode {
  ListNode* next;                   // 0
  ListNode* previous;               // 8
  void* value;                      // 16
};

struct Viewport {                   // hpl::cViewport
  const void* const* vtable;
  std::uint8_t unused8[16];
  Camera* camera;                   // 24
  World* world;                     // 32: null when the viewport shows no world
  std::uint8_t unused40;
  std::uint8_t active;              // 41
  std::uint8_t unused42[70];
  Renderer* renderer;               // 112: set for viewports with a world
  std::uint8_t unused120[72];
  ListNode* renderCallbacks;        // 192: head of a circular list (empty: it points to itself)
};

struct Scene {                      // hpl::cScene
  const void* const* vtable;
  std::uint8_t unused8[136];
  Viewport* viewport;               // 144: the first viewport
  ListNode* viewports;              // 152: head of the circular viewport list (values: Viewport*)
  std::uint64_t viewportCount;      // 160
};

struct LowLevelInput {              // hpl::cLowLevelInputSDL
  const void* const* vtable;
  std::uint8_t focused;             // 8: the window had input focus at the last poll
  std::uint8_t unused9[43];
  std::uint8_t playbackRunning;     // 52: the input playback runs
  std::uint8_t recordingRunning;    // 53: the input recorder writes a frame each tick
  std::uint8_t unused54;
  std::uint8_t recorderPaused;      // 55: input paused (the window hidden, minimized or unfocused, or the menu open)
  std::uint8_t unused56[24];
  ListNode* playbackList;           // 80: sentinel of the playback's frame list (values: PlaybackRecord*)
  std::uint64_t playbackFramesLeft; // 88
  std::int32_t playbackFrames;      // 96
  std::uint8_t unused100[156];
};

struct Input {                      // hpl::cInput
  const void* const* vtable;
  std::uint8_t unused8[128];
  LowLevelInput* lowLevel;          // 136
};

struct DebugHandler {               // cLuxDebugHandler
  const void* const* vtable;
  std::uint8_t unused8[656];
  std::uint64_t playbackSetup;      // 664
  std::uint8_t unused672[188];
  std::uint8_t playbackOption;      // 860
  std::uint8_t unused861[193];
  std::uint8_t paused;              // 1054: the game is paused (menu open)
  std::uint8_t unused1055[306];
  std::uint8_t armed;               // 1361: a load will record or play input
  std::uint8_t recordAtLoad;        // 1362: the next load's end starts the input recorder
  std::uint8_t playAtLoad;          // 1363: the next load's end starts the input playback
  std::uint8_t unused1364[4];
  HostWString inputFile;            // 1368: the recorder's (and playback's) file
  std::uint8_t unused1400[97];
  std::uint8_t recordOption;        // 1497
  std::uint8_t unused1498[38];
};

struct SaveHandler {                // cLuxSaveHandler
  const void* const* vtable;
  std::uint8_t unused8[496];
  std::uint8_t waitA;               // 504: the load waits (for the map)
  std::uint8_t waitB;               // 505: the load waits (for the scripts)
  std::uint8_t unused506[122];
  std::uint8_t busy;                // 628
  std::uint8_t unused629[3];
  std::int32_t loadState;           // 632: 0 idle, else the stage of the load running
  std::uint8_t steps[3];            // 636, 637, 638: the load's progress per stage
  std::uint8_t unused639[353];
  HostWString folder;               // 992: the save folder, between the game's folder and a save's name
  std::uint8_t unused1024[32];
};

// The object at game object + 192: its first byte says whether the game was
// started for development.
struct LaunchSettings {
  std::uint8_t developer;
  std::uint8_t unused1[63];
};

struct LoadScreenHandler {          // cLuxLoadScreenHandler
  const void* const* vtable;
  std::uint8_t unused8[162];
  std::uint8_t stage;               // 170: 0 none, 1 reading, 2 building the map, 3 starting
  std::uint8_t unused171;
  std::uint8_t progress;            // 172: ticks of the load so far
  std::uint8_t unused173[83];
};

struct Graphics {                   // hpl::cLowLevelGraphicsSDL
  const void* const* vtable;
  void* window;                     // the SDL window it presents to
  void* context;                    // its GL context
  bool gl;                          // a real GL context: draw calls reach the driver
};

struct Engine;
struct JobList;

struct Updater {                    // hpl::cUpdater: sends engine messages to the updateables
  Engine* engine;
};

struct Engine {                     // cEngine
  std::uint8_t quit;                // 0: non-zero ends the game loop
  std::uint8_t unused1[3];
  float stepSeconds;                // 4: time step per tick
  double gameClock;                 // 8: game time in seconds
  std::uint8_t unused16[56];
  LogicTimer* timer;                // 72
  std::uint8_t unused80[8];
  JobList* jobQueue;                // 88: the engine's job queue
  std::uint8_t unused96[40];
  std::uint8_t limitFps;            // 136: 1 = passes without a due tick do not draw
  std::uint8_t variableUpdate;      // 137
  std::uint8_t unused138[118];
  Input* input;                     // 256
  Graphics* graphics;
  Scene* scene;
  Updater* updater;
};

struct HandleOwner;
struct EffectRenderer;
struct EffectObject;

struct GameObject {                 // the game's top-level object
  Engine* engine;                   // 0: its float at +4 (the step) is what effects draw with
  std::uint8_t unused8[184];
  LaunchSettings* launch;           // 192
  std::uint8_t unused200[24];
  DebugHandler* debugHandler;       // 224
  std::uint8_t unused232[88];
  SaveHandler* saveHandler;         // 320
  std::uint8_t unused328[8];
  LoadScreenHandler* loadScreen;    // 336
  std::uint8_t unused344[32];
  HandleOwner* map;                 // 376: +600 > +880 reaches the effect handle container
  std::uint8_t unused384[600];
  HostWString folder;               // 984: the game's folder, in front of the save folder
  std::uint8_t unused1016[432];
  EffectRenderer* effectRenderer;   // 1448 (0x5A8): what the debug callback's stubs load
  std::uint8_t unused1456[520];
  EffectObject** effectsBegin;      // 1976 (0x7B8): effect objects, a vector
  EffectObject** effectsEnd;        // 1984 (0x7C0)
  EffectObject** effectsCapacity;   // 1992
  WriteMark effectsMark;            // 2000: the vector's write mark
};

static_assert(offsetof(LogicTimer, stepMicros) == 8);
static_assert(offsetof(LogicTimer, rate) == 40);
static_assert(offsetof(LogicTimer, timeScale) == 48);
static_assert(offsetof(LogicTimer, passLimit) == 56);
static_assert(offsetof(LogicTimer, passCount) == 60);
static_assert(offsetof(Camera, position) == 16);
static_assert(offsetof(Camera, yaw) == 72 && offsetof(Camera, pitch) == 76);
static_assert(offsetof(Camera, moved) == 80 && offsetof(Camera, frustum) == 96);
static_assert(offsetof(Camera, viewState) == 1768 && sizeof(Camera) >= 1782 && sizeof(CameraViewState) == 776);
static_assert(offsetof(ListNode, value) == 16);
static_assert(offsetof(Viewport, camera) == 24);
static_assert(offsetof(Viewport, world) == 32 && offsetof(Viewport, active) == 41);
static_assert(offsetof(Viewport, renderer) == 112 && offsetof(Viewport, renderCallbacks) == 192);
static_assert(offsetof(Scene, viewport) == 144 && offsetof(Scene, viewports) == 152);
static_assert(offsetof(Input, lowLevel) == 136);
static_assert(offsetof(LowLevelInput, focused) == 8);
static_assert(offsetof(LowLevelInput, playbackRunning) == 52 && offsetof(LowLevelInput, recordingRunning) == 53);
static_assert(offsetof(LowLevelInput, recorderPaused) == 55);
static_assert(offsetof(LowLevelInput, playbackFramesLeft) == 88 && offsetof(LowLevelInput, playbackFrames) == 96);
static_assert(offsetof(DebugHandler, playbackSetup) == 664 && offsetof(DebugHandler, playbackOption) == 860);
static_assert(offsetof(DebugHandler, paused) == 1054 && offsetof(DebugHandler, armed) == 1361);
static_assert(offsetof(DebugHandler, recordAtLoad) == 1362 && offsetof(DebugHandler, playAtLoad) == 1363);
static_assert(offsetof(DebugHandler, inputFile) == 1368 && offsetof(DebugHandler, recordOption) == 1497);
static_assert(offsetof(SaveHandler, waitA) == 504 && offsetof(SaveHandler, waitB) == 505);
static_assert(offsetof(SaveHandler, busy) == 628 && offsetof(SaveHandler, loadState) == 632);
static_assert(offsetof(SaveHandler, steps) == 636 && offsetof(SaveHandler, folder) == 992);
static_assert(offsetof(LoadScreenHandler, stage) == 170 && offsetof(LoadScreenHandler, progress) == 172);
static_assert(offsetof(Engine, stepSeconds) == 4);
static_assert(offsetof(Engine, gameClock) == 8);
static_assert(offsetof(Engine, timer) == 72);
static_assert(offsetof(Engine, jobQueue) == 88);
static_assert(offsetof(Engine, limitFps) == 136);
static_assert(offsetof(Engine, variableUpdate) == 137);
static_assert(offsetof(Engine, input) == 256);
static_assert(offsetof(GameObject, launch) == 192);
static_assert(offsetof(GameObject, debugHandler) == 224);
static_assert(offsetof(GameObject, saveHandler) == 320);
static_assert(offsetof(GameObject, loadScreen) == 336);
static_assert(offsetof(GameObject, folder) == 984);
static_assert(offsetof(GameObject, map) == 376);
static_assert(offsetof(GameObject, effectRenderer) == 0x5A8);  // effect_code.S: GAME_OBJECT_EFFECT_RENDERER
static_assert(offsetof(GameObject, effectsBegin) == 0x7B8 && offsetof(GameObject, effectsEnd) == 0x7C0);

// Builds the engine and the objects it reaches and publishes them in the
// game's globals (engine, game object, scene). The game's folder string is
// the executable's folder; saves go to its "saves" folder, created here.
Engine* CreateGameObjects(int rate, int passLimit, bool limitFps);

// The game object as the game's global holds it.
GameObject* CurrentGameObject();

}  // namespace standin
