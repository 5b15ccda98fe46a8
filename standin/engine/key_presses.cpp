#include "standin/engine/key_presses.h"

#include <windows.h>

#include <thread>

namespace standin {
namespace {

// Long enough for a plugin polling the key every 50 ms to see each edge.
constexpr DWORD kHoldMillis = 200;
constexpr DWORD kFirstPressMillis = 800;  // a plugin's start-up comes first

std::thread g_presser;

void SendF9(bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = VK_F9;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(VK_F9, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

void PressF9(int count) {
  Sleep(kFirstPressMillis);
  if (HWND window = FindWindowW(L"StandinSdlWindow", nullptr)) SetForegroundWindow(window);
  for (int i = 0; i < count; ++i) {
    SendF9(true);
    Sleep(kHoldMillis);
    SendF9(false);
    Sleep(kHoldMillis);
  }
}

}  // namespace

void StartKeyPresses(int count) {
  if (count > 0) g_presser = std::thread(PressF9, count);
}

void StopKeyPresses() {
  if (!g_presser.joinable()) return;
  g_presser.join();
}

}  // namespace standin
