#include "standin/engine/other_window.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>

namespace standin {
namespace {

constexpr wchar_t kClassName[] = L"StandinOtherWindow";
constexpr UINT_PTR kCloseTimer = 1;

std::thread g_starter;
HANDLE g_stop = nullptr;

// The other process starts at once and waits for the span itself: starting a
// process can take longer than the span's lead under load, and a window that
// appears late would take the front from key presses meant for the game.
void RunOtherProcess(TimeSpan span, std::uint64_t startMillis) {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  const std::uint64_t from = startMillis + static_cast<std::uint64_t>(span.from * 1000);
  const std::uint64_t to = startMillis + static_cast<std::uint64_t>(span.to * 1000);
  std::wstring commandLine =
      L"\"" + std::wstring(exe) + L"\" --as-other-window " + std::to_wstring(from / 1000.0) + L":" + std::to_wstring(to / 1000.0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(exe, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) return;
  CloseHandle(process.hThread);
  const HANDLE waits[] = {process.hProcess, g_stop};
  if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
    // The game ends first: the other window goes with it.
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  CloseHandle(process.hProcess);
}

LRESULT CALLBACK OtherWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && wParam == kCloseTimer) {
    DestroyWindow(window);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void StartOtherWindow(const Options& options) {
  if (!options.otherWindow) return;
  g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  g_starter = std::thread(RunOtherProcess, *options.otherWindow, GetTickCount64());
}

void StopOtherWindow() {
  if (!g_starter.joinable()) return;
  SetEvent(g_stop);
  g_starter.join();
  CloseHandle(g_stop);
}

int RunAsOtherWindow(TimeSpan tickCountSeconds) {
  const std::uint64_t from = static_cast<std::uint64_t>(tickCountSeconds.from * 1000);
  const std::uint64_t to = static_cast<std::uint64_t>(tickCountSeconds.to * 1000);
  if (const std::uint64_t now = GetTickCount64(); now < from) Sleep(static_cast<DWORD>(from - now));
  if (GetTickCount64() >= to) return 0;  // started too late: never in front outside the span
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = OtherWindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kClassName;
  if (!RegisterClassW(&windowClass)) return 1;
  HWND window = CreateWindowExW(WS_EX_TOPMOST, kClassName, L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 640,
                                360, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!window) return 1;
  SetForegroundWindow(window);
  SetFocus(window);
  const std::uint64_t now = GetTickCount64();
  SetTimer(window, kCloseTimer, now < to ? static_cast<UINT>(to - now) : 1, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace standin
