// A test plugin that drives the stand-in's save handler the way a session
// controller does, from the game's main thread: it takes over slot 10 of the
// graphics object's vtable (called once in every tick) and runs one step of a
// scenario per tick. The scenario comes from STANDIN_SESSION_PROBE:
//   roundtrip  save at tick 10, load it at tick 40 with the folder strings
//              emptied (984 put back right after the call, 992 when it ends)
//   early-992  the same, but 992 is put back right after the call
//   kept-984   the same, but 984 is never emptied
//   record     roundtrip with the input recorder armed (1362, 1368); once it
//              runs, slot 12 stops it after STANDIN_PROBE_FRAMES ticks
//   rate       cEngine::SetUpdatesPerSec(engine, 120, 30) at tick 10
//   quit       the engine's quit byte at tick 20
//   watch      prints the paused byte and LimitFPS whenever they change
// Paths: STANDIN_PROBE_SAVE (the save), STANDIN_PROBE_INPUT (the recording).
// With STANDIN_PROBE_HOOK=1 the four functions it calls are hooked inline
// first (their detours count the calls and chain), as a plugin hooks them.
// Everything is reached through the supported build's addresses and offsets.
#include <windows.h>

#include "hookengine/MinHook.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::uintptr_t kAssignRva = 0x077240, kLoadRva = 0x292500, kSaveRva = 0x29BEE0, kSetRateRva = 0x39DAC0;
constexpr std::uintptr_t kGameObjectRva = 0x95B4B8, kEngineRva = 0x96F888, kSceneRva = 0x96F890;
constexpr int kTickSlot = 10;       // the graphics slot each tick calls
constexpr std::size_t kEngineGraphics = 264;  // the stand-in's own engine layout

using AssignFn = void* (*)(void* string, const wchar_t* chars, std::size_t length);
using SaveFn = bool (*)(void* handler, const void* path, std::uint8_t flag);
using LoadFn = bool (*)(void* handler, const void* path);
using SetRateFn = void (*)(void* engine, int rate, int divisor);
using SlotFn = int (*)(void* graphics);
using StopFn = void (*)(void* input);

std::uintptr_t g_base = 0;
bool g_hook = false;
SlotFn g_original = nullptr;
std::string g_scenario;
std::wstring g_savePath, g_inputPath;
int g_frames = 0;

template <typename T>
T& At(void* object, std::size_t offset) {
  return *reinterpret_cast<T*>(static_cast<char*>(object) + offset);
}
void* StringAt(void* object, std::size_t offset) { return static_cast<char*>(object) + offset; }
void* Global(std::uintptr_t rva) { return *reinterpret_cast<void**>(g_base + rva); }
template <typename F>
F Site(std::uintptr_t rva) {
  return reinterpret_cast<F>(g_base + rva);
}

void Write(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, lstrlenA(text), &written, nullptr);
}

// The game's strings: 32 bytes, inline while the capacity (+24) is below 8.
std::wstring Text(void* string) {
  const std::uint64_t size = At<std::uint64_t>(string, 16), capacity = At<std::uint64_t>(string, 24);
  const wchar_t* chars = capacity < 8 ? static_cast<const wchar_t*>(string) : At<const wchar_t*>(string, 0);
  return std::wstring(chars, size);
}
void Assign(void* string, const std::wstring& text) { Site<AssignFn>(kAssignRva)(string, text.c_str(), text.size()); }
void* NewString(const std::wstring& text) {
  void* string = std::calloc(1, 32);
  Assign(string, text);
  return string;
}

void* GameObject() { return Global(kGameObjectRva); }
void* DebugHandler() { return At<void*>(GameObject(), 224); }
void* SaveHandler() { return At<void*>(GameObject(), 320); }
void* LowLevelInput() { return At<void*>(At<void*>(Global(kEngineRva), 256), 136); }

void PrintPose(const char* what) {
  void* camera = At<void*>(At<void*>(Global(kSceneRva), 144), 24);
  Write("probe: %s clock=%.17g x=%.9g y=%.9g z=%.9g yaw=%.9g pitch=%.9g\n", what, At<double>(Global(kEngineRva), 8),
        At<float>(camera, 16), At<float>(camera, 20), At<float>(camera, 24), At<float>(camera, 72), At<float>(camera, 76));
}

// Scenario state (main thread only).
int g_tick = 0;
std::wstring g_gameFolder, g_saveFolder;
bool g_loading = false, g_saveFolderBack = true, g_recording = false;
int g_recordedTicks = 0;
std::uint8_t g_paused = 0xFF, g_limitFps = 0xFF;

void EmptyFolders(bool gameFolderToo) {
  if (gameFolderToo) {
    g_gameFolder = Text(StringAt(GameObject(), 984));
    Assign(StringAt(GameObject(), 984), L"");
  }
  g_saveFolder = Text(StringAt(SaveHandler(), 992));
  Assign(StringAt(SaveHandler(), 992), L"");
}

void Save() {
  PrintPose("saved");
  EmptyFolders(true);
  const bool saved = Site<SaveFn>(kSaveRva)(SaveHandler(), NewString(g_savePath), 0);
  Assign(StringAt(GameObject(), 984), g_gameFolder);
  Assign(StringAt(SaveHandler(), 992), g_saveFolder);
  Write("probe: save returned %d\n", saved ? 1 : 0);
}

void Load() {
  PrintPose("before load");
  const bool emptyGameFolder = g_scenario != "kept-984";
  EmptyFolders(emptyGameFolder);
  At<std::uint8_t>(SaveHandler(), 504) = 0;
  Site<LoadFn>(kLoadRva)(SaveHandler(), NewString(g_savePath));
  if (emptyGameFolder) Assign(StringAt(GameObject(), 984), g_gameFolder);
  const std::int32_t state = At<std::int32_t>(SaveHandler(), 632);
  Write("probe: load state %d\n", state);
  g_saveFolderBack = false;
  if (state == 0 || g_scenario == "early-992") {
    Assign(StringAt(SaveHandler(), 992), g_saveFolder);
    g_saveFolderBack = true;
  }
  g_loading = state != 0;
  if (g_loading && g_scenario == "record") {
    Assign(StringAt(DebugHandler(), 1368), g_inputPath);
    At<std::uint16_t>(DebugHandler(), 1362) = 0x0001;  // record at the next load, do not play
  }
}

// Inline hooks on the sites the scenarios call: count, then run the original.
AssignFn g_assign = nullptr;
SaveFn g_save = nullptr;
LoadFn g_load = nullptr;
SetRateFn g_setRate = nullptr;
int g_assignCalls = 0, g_saveCalls = 0, g_loadCalls = 0, g_setRateCalls = 0;

void* AssignDetour(void* string, const wchar_t* chars, std::size_t length) {
  ++g_assignCalls;
  return g_assign(string, chars, length);
}
bool SaveDetour(void* handler, const void* path, std::uint8_t flag) {
  ++g_saveCalls;
  return g_save(handler, path, flag);
}
bool LoadDetour(void* handler, const void* path) {
  ++g_loadCalls;
  return g_load(handler, path);
}
void SetRateDetour(void* engine, int rate, int divisor) {
  ++g_setRateCalls;
  g_setRate(engine, rate, divisor);
}

void HookSites() {
  struct Hook {
    std::uintptr_t rva;
    void* detour;
    void** original;
  } hooks[] = {
      {kAssignRva, reinterpret_cast<void*>(&AssignDetour), reinterpret_cast<void**>(&g_assign)},
      {kSaveRva, reinterpret_cast<void*>(&SaveDetour), reinterpret_cast<void**>(&g_save)},
      {kLoadRva, reinterpret_cast<void*>(&LoadDetour), reinterpret_cast<void**>(&g_load)},
      {kSetRateRva, reinterpret_cast<void*>(&SetRateDetour), reinterpret_cast<void**>(&g_setRate)},
  };
  MH_Initialize();
  for (const Hook& hook : hooks) {
    const MH_STATUS status = MH_CreateHook(reinterpret_cast<void*>(g_base + hook.rva), hook.detour, hook.original);
    if (status != MH_OK) Write("probe: cannot hook 0x%llx: %s\n", (unsigned long long)hook.rva, MH_StatusToString(status));
  }
  const MH_STATUS enabled = MH_EnableHook(MH_ALL_HOOKS);
  Write("probe: hooks %s\n", MH_StatusToString(enabled));
}

void PrintHookCalls() {
  if (g_hook) Write("probe: hooked calls assign %d save %d load %d rate %d\n", g_assignCalls, g_saveCalls, g_loadCalls, g_setRateCalls);
}

void FollowLoad() {
  if (At<std::int32_t>(SaveHandler(), 632) != 0) return;
  g_loading = false;
  if (!g_saveFolderBack) Assign(StringAt(SaveHandler(), 992), g_saveFolder);
  PrintPose("after load");
  PrintHookCalls();
  g_recording = g_scenario == "record";
}

void FollowRecorder() {
  void* input = LowLevelInput();
  if (!At<std::uint8_t>(input, 53)) {
    if (g_recordedTicks > 0) {
      Write("probe: the recorder stopped by itself after %d ticks\n", g_recordedTicks);
      g_recording = false;
    }
    return;
  }
  if (++g_recordedTicks < g_frames) return;
  const void* const* vtable = At<const void* const*>(input, 0);
  reinterpret_cast<StopFn>(vtable[12])(input);
  Write("probe: stopped the recorder after %d ticks; byte 53 is %d\n", g_recordedTicks, At<std::uint8_t>(input, 53));
  g_recording = false;
}

void Watch() {
  const std::uint8_t paused = At<std::uint8_t>(DebugHandler(), 1054);
  const std::uint8_t limitFps = At<std::uint8_t>(Global(kEngineRva), 136);
  if (paused == g_paused && limitFps == g_limitFps) return;
  g_paused = paused;
  g_limitFps = limitFps;
  Write("probe: tick %d paused %d limit_fps %d\n", g_tick, paused, limitFps);
}

void Step() {
  ++g_tick;
  if (g_scenario == "watch") return Watch();
  if (g_scenario == "quit") {
    if (g_tick == 20) At<std::uint8_t>(Global(kEngineRva), 0) = 1;
    return;
  }
  if (g_scenario == "rate") {
    if (g_tick == 10) Site<SetRateFn>(kSetRateRva)(Global(kEngineRva), 120, 30);
    if (g_tick == 11) {
      Write("probe: engine step %.9g\n", At<float>(Global(kEngineRva), 4));
      PrintHookCalls();
    }
    return;
  }
  if (g_tick == 10) Save();
  if (g_tick == 40) Load();
  if (g_loading) FollowLoad();
  if (g_recording) FollowRecorder();
}

int TickSlot(void* graphics) {
  const int result = g_original(graphics);
  Step();
  return result;
}

// Waits for the engine's graphics object, then puts TickSlot into its vtable.
DWORD WINAPI Install(void*) {
  void* graphics = nullptr;
  while (!Global(kEngineRva) || !(graphics = At<void*>(Global(kEngineRva), kEngineGraphics)) || !At<void*>(graphics, 0))
    Sleep(1);
  if (g_hook) HookSites();
  void** slot = const_cast<void**>(At<void* const*>(graphics, 0)) + kTickSlot;
  DWORD old = 0;
  VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
  g_original = reinterpret_cast<SlotFn>(*slot);
  *slot = reinterpret_cast<void*>(&TickSlot);
  VirtualProtect(slot, sizeof *slot, old, &old);
  return 0;
}

std::wstring Environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  g_base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  const std::wstring scenario = Environment(L"STANDIN_SESSION_PROBE");
  g_scenario.assign(scenario.begin(), scenario.end());
  g_savePath = Environment(L"STANDIN_PROBE_SAVE");
  g_inputPath = Environment(L"STANDIN_PROBE_INPUT");
  g_frames = _wtoi(Environment(L"STANDIN_PROBE_FRAMES").c_str());
  g_hook = Environment(L"STANDIN_PROBE_HOOK") == L"1";
  Write("probe: session scenario %s\n", g_scenario.c_str());
  if (HANDLE thread = CreateThread(nullptr, 0, Install, nullptr, 0, nullptr)) CloseHandle(thread);
  return TRUE;
}
