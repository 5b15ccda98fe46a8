#include "standin/engine/other_window.h"

#include <windows.h>

#include <string>
#include <thread>

namespace standin {
namespace {

constexpr wchar_t kClassName[] = L"StandinOtherWindow";
constexpr UINT_PTR kCloseTimer = 1;

std::thread g_starter;
HANDLE g_stop = nullptr;

void StartProcessAt(TimeSpan span, std::int64_t startMillis) {
  const std::int64_t wait = static_cast<std::int64_t>(span.from * 1000) - (static_cast<std::int64_t>(GetTickCount64()) - startMillis);
  if (wait > 0 && WaitForSingleObject(g_stop, static_cast<DWORD>(wait)) == WAIT_OBJECT_0) return;
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring commandLine = L"\"" + std::wstring(exe) + L"\" --as-other-window " + std::to_wstring(span.to - span.from);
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
  g_starter = std::thread(StartProcessAt, *options.otherWindow, static_cast<std::int64_t>(GetTickCount64()));
}

void StopOtherWindow() {
  if (!g_starter.joinable()) return;
  SetEvent(g_stop);
  g_starter.join();
  CloseHandle(g_stop);
}

int RunAsOtherWindow(double seconds) {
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
  SetTimer(window, kCloseTimer, static_cast<UINT>(seconds * 1000), nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

bool OtherProcessInFront() {
  const HWND front = GetForegroundWindow();
  if (!front) return false;
  DWORD process = 0;
  GetWindowThreadProcessId(front, &process);
  return process != 0 && process != GetCurrentProcessId();
}

}  // namespace standin
