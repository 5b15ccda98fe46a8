#pragma once
// The stand-in game's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace standin {

// Each upload of a tick is drawn as a square of its own in one row of the window.
inline constexpr int kMaxUploadsPerTick = 64;

struct BytePatch {
  std::uint32_t rva = 0;
  std::uint8_t value = 0;
};

enum class ForeignJump { kE9, kFF25 };

struct ForeignHook {
  std::string site;                 // "BeginZone", "EndZone", "WantUpdate", "RenderAll", "UpdaterDispatch" or "CharBodyStep"
  ForeignJump jump = ForeignJump::kE9;
};

// An export of a loaded module renamed in memory, so that looking it up fails.
struct HiddenExport {
  std::wstring module;              // "SDL2.dll"
  std::string name;
};

// What the RivaTuner stand-in publishes as "RTSSSharedMemoryV2".
enum class RtssKind { kNone, kValid, kPast };

// A stretch of run time in seconds, from <= t < to.
struct TimeSpan {
  double from = 0;
  double to = 0;
};

// A save the game makes by itself: at `seconds` of run time, to the bare name
// (inside its own save folder).
struct GameSave {
  double seconds = 0;
  std::wstring name;
};

// A key of the scheduled keyboard input: pressed at `down`, released at `up`
// (seconds after the loop starts).
struct KeyPress {
  std::string key;                  // a name of kScheduledKeys (scheduled_keys.h)
  double down = 0;
  double up = 0;
};

// When the input recorder that a load arms really records.
enum class RecorderMode { kNormal, kNever, kStopAfter };

// When the game calls glewInit: before the plugins load, at the loop's start, both, or never.
enum class GlewInit { kBefore, kAfter, kTwice, kNever };

// A job list the game fills, kicks and waits for in every tick (--jobs).
struct JobKickOption {
  std::string caller;               // a site's name ("Animation", ...), "Other", or "Edge" (returns just past PhysicsCharacters)
  int jobs = 0;                     // jobs per kick
  bool onWorker = false;            // kicked by an issuing thread of the game's instead of the main thread
};

struct ByteDump {
  std::uint32_t rva = 0;
  std::uint32_t count = 0;
};

struct Options {
  double seconds = 1.0;             // run time, unless frames is set
  long frames = 0;                  // drawn frames to run; 0: run for the time
  int rate = 60;                    // logic ticks per second
  int passLimit = 4;                // most ticks in one engine-loop pass
  bool limitFps = true;             // passes without a due tick do not draw
  double timeScale = 1.0;
  int workMicros = 0;               // synthetic work in each leaf zone
  int leafWorkMicros = 0;           // tick work in an assembler leaf without unwind data
  int noUnwindWorkMicros = 0;       // tick work called by an assembler caller without unwind data
  int anonWorkMicros = 0;           // tick work in executable memory outside every module
  bool profiler = false;            // the engine's own profiler object exists
  int workers = 0;                  // job worker threads that run zones too
  int startupMillis = 0;            // load time between the plugins and the loop
  std::vector<std::wstring> extraPlugins;  // files beside the game loaded as plugins too, whatever their name
  bool updateLog = false;           // the engine's update-log byte
  bool window = false;              // a real window and GL context (needs a display)
  std::vector<BytePatch> patches;
  std::vector<ForeignHook> foreignHooks;
  bool toggleProtection = false;    // another mod keeps switching the zone sites' page protection
  std::vector<ByteDump> dumps;
  long long zoneBench = 0;         // zone pairs timed on the main thread before the plugins load and after the run
  std::wstring truthFile;           // where the main thread's own leaf-zone times go (CSV); empty: not measured
  int lingerMillis = 0;             // time the game stays up after the run, with no zones, before it exits
  std::vector<std::string> droppedClasses;  // classes whose type information is renamed away
  // Odd zones in every drawn pass (directly inside EngineLoop):
  bool oddNames = false;            // "Load, Save" > "Read/Write"
  int deepZones = 0;                // a chain of this many nested "Deep" zones
  bool unbalancedZones = false;     // "OpenA" > "OpenB" > "OpenC" closed by OpenA's end; an end of "Stray"
  int pressF9 = 0;                  // presses of F9 the game's own input sends (needs --window 1)
  // Rendering work (GL needs --window 1):
  int renderGl = 0;                 // textured quads RenderAll draws
  int gpuLoad = 0;                  // window-sized quads RenderObjects draws (PostEffectsCallback draws a small one)
  int renderZonePairs = 0;          // sibling zone pairs inside RenderAll
  int deepRenderZones = 0;          // a chain of this many nested zones inside RenderAll
  int uploads = 0;                  // texture uploads per tick on the main thread, drawn and checked in the next frame
  int mainGlEvery = 0;              // every Nth frame a tick calls graphics slot 5 (GL on the game's context); 0: never
  int presentSends = 0;             // 1: the present sends the window a message; 2: whose handler calls slot 20 (an upload)
  int tickMicros = 0;               // busy work in each tick
  std::optional<int> mainPriority;  // the main thread's priority, set before the plugins load
  bool threadReport = false;        // one line per thread of the process at exit
  std::vector<HiddenExport> hiddenExports;  // --hide-export, and --drop-export for SDL2.dll
  RtssKind rtss = RtssKind::kNone;  // the RTSS mapping the game creates before the plugins load
  // SDL failures asked for through stand-in hints:
  bool failSharedContext = false;   // creating a context that shares with the current one fails
  bool failOffthreadCurrent = false;  // making a context current off the window's thread fails
  // The render world and what changes it:
  int mutate = 0;                   // changes per tick of what a frame in flight reads
  bool naiveOverlap = false;        // the game runs RenderAll on a thread of its own without waiting
  int glow = 0;                     // glow entities at the start
  int outlinesEvery = 0;            // every Nth frame the highlightable objects carry outline flags; 0: never
  int worlds = 1;                   // active viewports with a world
  int cameras = 1;                  // active viewports with a camera (the ones past --worlds show no world)
  bool viewportList = false;        // the first viewport's list at +192 holds an entry
  bool redirectManagerUpdate = false;  // another mod's function in the container manager's update slot
  // Saving, loading and input recording:
  int loadTicks = 20;               // ticks a LoadGameFromFile takes
  bool refuseLoads = false;         // LoadGameFromFile refuses every load
  RecorderMode recorder = RecorderMode::kNormal;
  int recorderStopAfter = 0;        // kStopAfter: frames after which the recorder stops by itself
  std::vector<GameSave> gameSaves;  // saves the game makes by itself
  std::optional<TimeSpan> menuOpen; // the debug handler's paused byte is set in this span
  std::vector<double> flipLimitFps; // times at which another mod flips the LimitFPS byte
  std::vector<KeyPress> keys;       // keyboard input sent to the game's window (needs --window 1)
  std::optional<TimeSpan> otherWindow;  // another process's window is in front in this span
  std::optional<double> unfocusAt;  // from then on SDL reports the window hidden, minimized and unfocused
  std::optional<TimeSpan> asOtherWindow;  // this process only shows the other window then (tick-count seconds)
  int driftAtFrame = -1;            // the camera jumps 1 m when the input playback takes this frame
  // Character bodies, stepped in UpdatePhysics:
  std::vector<TimeSpan> airborne;   // spans of game time in which the bodies have no ground under them
  int graceMax = 12;                // the on-ground grace counter's maximum
  int graceDrop = 1;                // what one airborne step takes off the counter
  bool graceFlag = true;            // the bodies' flag byte 82
  bool npcBody = false;             // another character's body, stepped on a thread of its own
  int pinRate = 0;                  // another mod sets the tick rate to this in every tick; 0: none
  long long bodyBench = 0;          // vertical steps timed before the plugins load and after the run
  // The frame's picture and its present:
  int drawVariant = 0;              // changes the colour of the camera's square
  int windowWidth = 1280;           // the window and the viewport the frame ends with
  int windowHeight = 720;
  bool noUcrtbase = false;          // ucrtbase.dll is not loaded; particles come from the game's own sequence
  bool presentGlState = false;      // pack and read state off GL's defaults around each present, checked after it
  // Physics on Newton.dll:
  bool newton = true;               // load Newton.dll before the plugins and run the physics world
  int newtonVersion = 0;            // the version Newton.dll is to report; 0: its own (236)
  int newtonThreads = 1;            // the game's NewtonSetThreadsCount at a world's creation; 0: never called
  double newtonStep = 0;            // the update's time step in seconds; 0: one tick at the timer's rate
  long long newtonNewWorld = 0;     // the tick (from 1) that replaces the world with a new one; 0: never
  long long newtonBench = 0;        // calls of each benchmarked export before the plugins load and after the run
  // Scripts, run in each tick's UpdateScripts:
  int scripts = 0;                  // rounds of the main thread's script executions per tick
  int scriptWorker = 0;             // Prepare/Execute pairs per tick on a worker thread
  int scriptLocks = 0;              // shared acquire/release pairs of AngelScript's lock per tick
  int scriptOuterMicros = 20;       // the nesting script's own work
  int scriptInnerMicros = 10;       // the work of the script it runs inside
  long long scriptBench = 0;        // Prepare/Execute pairs and lock pairs timed before the plugins load and after the run
  // The job queue (Kick and Wait):
  std::vector<JobKickOption> jobKicks;  // lists kicked in every tick
  long long jobCapacity = 64;       // the lists' ring capacity; 0: a plain array
  bool jobFirstFlag = true;         // +0x38: Kick wakes the workers
  bool jobSecondFlag = true;        // +0x39: Wait runs untaken jobs itself
  int jobWorkers = 2;               // job worker threads (started with the first list)
  int jobWorkersField = -1;         // the lists' +0x40; -1: jobWorkers
  long long jobBench = 0;           // Kick+Wait pairs timed before the plugins load and after the run
  // The engine's job queue (engine +88, AddJob/Kick/Wait) and the renderer's occlusion queries:
  int engineQueueJobs = 0;          // jobs added per tick (and one more per RenderAll); 0: the queue stays idle
  long long engineQueueSlots = 1024;  // its slot ring (+32)
  int engineQueueWorkers = 2;       // its own worker threads (+64)
  bool secondQueue = false;         // RenderAll also uses a second queue of the renderer's own
  int queries = 0;                  // occlusion queries culling polls per frame
  long long queueBench = 0;         // AddJob and FetchResults calls timed before the plugins load and after the run
  int queryPolls = 0;               // scripted: polls until a query is ready; 0: real GL queries with a window
  // Virtual calls and GL entry points (engine/virtual_calls.h, engine/glew_calls.h):
  int vcalls = 0;                   // calls through vtables per phase of each frame (and per tick), also on a worker
  GlewInit glewInit = GlewInit::kAfter;
  long long vcallBench = 0;         // virtual calls timed before the plugins load and after the run
  // Objects with fields changed at known points of the frame (watched_objects.h):
  int watched = 0;                  // hpl::cFogArea objects; 0: none (and no emitters)
  long long freeWatched = 0;        // the frame in which one of them is decommitted; 0: never
  // Animated meshes (engine/meshes.h):
  int meshes = 0;                   // cMeshEntity objects animated every tick; 0: none
  bool meshCases = false;           // the update on fixed cases after the run
  int meshSpin = 0;                 // sub-meshes of the entity a thread updates from start-up; 0: no thread
  long long meshBench = 0;          // GetModelMatrix calls timed before the plugins load and after the run
};

// Parses "--name value" pairs; on an unknown or malformed option returns false
// and describes it in error.
bool ParseOptions(const std::vector<std::wstring>& args, Options& options, std::wstring& error);

}  // namespace standin
