// Installing the session in the running game: the code checks, the paths and
// folders, the save redirection hook, the F11 thread and the report line.
#include <windows.h>

#include "core/log.h"
#include "host/code_view_win.h"
#include "host/hook_installer.h"
#include "profiler/profiler_api.h"
#include "profiler/window_reports.h"
#include "session/focus_override.h"
#include "session/game_session_host_win.h"
#include "session/input_by_game_time.h"
#include "session/playback.h"
#include "session/recording_files.h"
#include "session/scripted_keys.h"
#include "session/session.h"
#include "session/session_controller.h"
#include "session/session_log.h"
#include "session/session_sites.h"

namespace tamrisk {
namespace {

// A press that begins and ends between two polls goes unnoticed, because only the key's current
// state is tested.
constexpr DWORD kF11PollMillis = 50;

// Built at installation and kept for the process: the engine may hold on to
// strings the controller owns.
GameSessionHost* g_host = nullptr;
SessionController* g_controller = nullptr;
Playback* g_playback = nullptr;
void* g_saveTrampoline = nullptr;

// Runs in place of the game's save function once the hook is in. It uses g_controller without a
// null check, so the controller must exist before the hook is created.
uint64_t SaveGameToFileDetour(void* saveHandler, void* path, uint8_t flag) {
  return g_controller->OnGameSave(reinterpret_cast<uintptr_t>(saveHandler), reinterpret_cast<uintptr_t>(path), flag);
}

// Compares processes rather than window handles, so any window of the game counts. With no
// foreground window the answer is false.
bool ForegroundIsOurs() {
  DWORD process = 0;
  const HWND window = GetForegroundWindow();
  return window != nullptr && GetWindowThreadProcessId(window, &process) != 0 && process == GetCurrentProcessId();
}

DWORD WINAPI F11Thread(void*) {
  bool wasDown = false;
  for (;;) {
    Sleep(kF11PollMillis);
    const bool down = (GetAsyncKeyState(VK_F11) & 0x8000) != 0;
    // Only the change from up to down counts: F11 held for half a second spans about ten polls but
    // makes one request. wasDown follows the key even while another program is in front, so
    // switching to the game with F11 already held requests nothing.
    if (down && !wasDown && ForegroundIsOurs()) g_controller->RequestF11();
    wasDown = down;
  }
}

void SessionReport(const WindowReportArgs&) { LogLine(kInfo, SessionReportLine(ReadSessionStatus())); }

std::wstring MismatchReason(const CodeSite& site) {
  wchar_t rva[16];
  swprintf(rva, 16, L"%06X", site.rva);
  return std::wstring(site.name) + L" signature mismatch at RVA 0x" + rva;
}

bool CheckSessionCode(uintptr_t base, std::wstring& reason) {
  struct Check {
    const CodeSite& site;
    const OperandCheck* operand;  // null: the pattern alone
  };
  const Check checks[] = {
      {kWstringAssignSite, nullptr},
      {kSaveGameToFileSite, nullptr},
      {kLoadGameFromFileSite, &kLoadGameObjectCheck},
      {kSetUpdatesPerSecSite, &kSetUpdatesPerSecJumpCheck},
  };
  const LiveCodeView code(base);
  for (const Check& check : checks) {
    const bool matches = CheckSite(code, check.site) == kCodeOriginal &&
                         (check.operand == nullptr || OperandReaches(code, *check.operand));
    if (!matches) {
      reason = MismatchReason(check.site);
      return false;
    }
  }
  return true;
}

bool IsFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring TempFolder() {
  wchar_t path[MAX_PATH + 1] = {};
  // When the buffer is too small the call returns the size it needs, which is why a length above
  // MAX_PATH counts as failure too.
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  return length > 0 && length <= MAX_PATH ? std::wstring(path, length) : std::wstring();
}

}  // namespace

// Refusals return false with `reason` set, and the session becomes active only in the last step. A
// session that is switched off counts as success and creates nothing.
bool InstallSession(const HostImage& image, const SessionConfig& config, std::wstring& reason) {
  if (config.mode == kSessionOff) return true;
  if (config.recording.empty()) {
    reason = L"[Session] Recording is not set";
    return false;
  }
  const uintptr_t base = static_cast<uintptr_t>(image.base);
  // Comes before any of these addresses is hooked or handed to the host, so a game build with
  // different code is refused untouched.
  if (!CheckSessionCode(base, reason)) return false;
  if (!config.autoRecordInput.empty() &&
      (config.mode != kSessionRecord || (config.autoLoad.empty() && !config.recordFromSave))) {
    reason = L"AutoRecordInput needs Mode = record and AutoLoad or RecordFromSave";
    return false;
  }
  if (!config.autoRecordInput.empty() && !PrepareScriptedKeys(config.autoRecordInput, reason)) return false;

  const std::wstring temp = TempFolder();
  // CreateDirectoryW makes one level at a time, hence the parent first. The results are ignored
  // because the folders usually exist already.
  CreateDirectoryW((temp + L"Tamrisk").c_str(), nullptr);
  CreateDirectoryW((temp + L"Tamrisk\\saves").c_str(), nullptr);
  SessionFunctions functions;
  functions.hostBase = base;
  functions.assign = base + kWstringAssignSite.rva;
  functions.save = base + kSaveGameToFileSite.rva;
  functions.load = base + kLoadGameFromFileSite.rva;
  functions.setUpdatesPerSec = base + kSetUpdatesPerSecSite.rva;
  g_host = new GameSessionHost(functions);
  g_controller = new SessionController(*g_host, config, DeriveSessionPaths(config, temp));
  g_controller->SetScriptedKeys(SessionScriptedKeys());
  const SessionPaths& paths = g_controller->Paths();

  // The detour passes every save through until the controller is activated, so
  // a refusal below leaves the game's saves where they were.
  if (config.redirectSaves) {
    if (!CreateHook(reinterpret_cast<void*>(functions.save), reinterpret_cast<void*>(&SaveGameToFileDetour),
                    &g_saveTrampoline, L"SaveGameToFile", reason))
      return false;
    // The address in functions.save now leads into the detour. The host gets the trampoline
    // instead, so that its own saves reach the game's function without coming back through the
    // hook.
    g_host->SetSaveFunction(reinterpret_cast<uintptr_t>(g_saveTrampoline));
  }

  int32_t firstState = kStateIdle;
  if (config.mode == kSessionPlayback) {
    g_playback = new Playback(config.followGameTime);
    // Not a reason to refuse: the playback goes on with this option switched off.
    if (config.followGameTime && !InstallFollowGameTime(base, *g_controller))
      g_playback->SwitchOffFollowGameTime();
    g_controller->SetPlaybackSteps(g_playback);
    if (!IsFile(paths.save) || !IsFile(paths.input)) {
      reason = L"recording not found: " + config.recording + L".sav / .input";
      return false;
    }
    // Unlike the save and the input, the track is optional; without it only the recorded rate and
    // the divergence check are lost.
    if (ReadTrack(paths.track))
      g_controller->SetRecordedRate(static_cast<uint32_t>(RecordedTrackHeader().rate));
    else
      SessionLog(kWarn, L"no camera track %ls; divergence is not checked", paths.track.c_str());
    firstState = kStateWaitMenu;
  } else {
    if (config.recordFromSave && !IsFile(paths.save)) {
      reason = L"RecordFromSave: " + config.recording + L".sav not found";
      return false;
    }
    // Waiting for the menu makes sense only when a save is to be loaded; otherwise the session
    // starts idle.
    firstState = !config.autoLoad.empty() || config.recordFromSave ? kStateWaitMenu : kStateIdle;
    // Closing the handle does not end the thread, which polls for the rest of the process. It is
    // started for recording only, and a failure to create it does not stop the installation.
    if (HANDLE thread = CreateThread(nullptr, 0, F11Thread, nullptr, 0, nullptr)) CloseHandle(thread);
  }
  // The last step that can refuse; the marker key and the report are touched only after it.
  if (WantsFocusOverride(config) && !InstallFocusOverride(image, reason)) return false;
  // Only an installed playback takes the markers from the track; F9 stays the user's otherwise.
  if (config.mode == kSessionPlayback) AllowMarkerKey(false);
  SetWindowReport(WindowReportSlot::kSession, SessionReport);
  // Must stay last: until then SessionInstalled() is false and OnSessionTick does nothing.
  g_controller->Activate(firstState);
  return true;
}

// A refused installation can leave a controller behind, so its existence alone proves nothing.
bool SessionInstalled() { return g_controller != nullptr && g_controller->Active(); }

void OnSessionTick() {
  if (SessionInstalled()) g_controller->OnTick();
}

SessionStatus ReadSessionStatus() { return GameSessionHost::ReadStatus(); }

}  // namespace tamrisk
