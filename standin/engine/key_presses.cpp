#include "standin/engine/key_presses.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "standin/scheduled_keys.h"

namespace standin {
namespace {

// Long enough for a plugin polling a key every 50 ms to see each edge.
constexpr DWORD kHoldMillis = 200;
constexpr DWORD kFirstF9Millis = 800;  // a plugin's start-up comes first
constexpr DWORD kFrontWaitMillis = 300;

struct KeyEdge {
  DWORD atMillis;
  WORD key;
  bool down;
};

std::thread g_presser;

void SendKey(WORD key, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  SendInput(1, &input, sizeof input);
}

std::vector<KeyEdge> Schedule(const Options& options) {
  std::vector<KeyEdge> edges;
  for (int i = 0; i < options.pressF9; ++i) {
    const DWORD down = kFirstF9Millis + 2 * kHoldMillis * static_cast<DWORD>(i);
    edges.push_back({down, VK_F9, true});
    edges.push_back({down + kHoldMillis, VK_F9, false});
  }
  for (const KeyPress& press : options.keys) {
    // The options accept only names of the table.
    const WORD key = FindScheduledKey(press.key)->virtualKey;
    edges.push_back({static_cast<DWORD>(press.down * 1000), key, true});
    edges.push_back({static_cast<DWORD>(press.up * 1000), key, false});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const KeyEdge& a, const KeyEdge& b) { return a.atMillis < b.atMillis; });
  return edges;
}

// The press goes to the window once it is in front, as a person's would; under
// load the switch can take longer than a press is held.
void BringToFront(HWND window) {
  SetForegroundWindow(window);
  const ULONGLONG end = GetTickCount64() + kFrontWaitMillis;
  while (GetForegroundWindow() != window && GetTickCount64() < end) Sleep(5);
}

// A person presses keys in the game's window: it is brought to the front for a
// press, except while another program's window is meant to be in front.
void Press(std::vector<KeyEdge> edges, std::optional<TimeSpan> otherWindow, ULONGLONG start) {
  for (const KeyEdge& edge : edges) {
    const ULONGLONG due = start + edge.atMillis, now = GetTickCount64();
    if (due > now) Sleep(static_cast<DWORD>(due - now));
    const double at = edge.atMillis / 1000.0;
    const bool otherInFront = otherWindow && at >= otherWindow->from && at < otherWindow->to;
    if (edge.down && !otherInFront)
      if (HWND window = FindWindowW(L"StandinSdlWindow", nullptr)) BringToFront(window);
    SendKey(edge.key, edge.down);
  }
}

}  // namespace

void StartKeyPresses(const Options& options) {
  std::vector<KeyEdge> edges = Schedule(options);
  if (!edges.empty()) g_presser = std::thread(Press, std::move(edges), options.otherWindow, GetTickCount64());
}

void StopKeyPresses() {
  if (!g_presser.joinable()) return;
  g_presser.join();
}

}  // namespace standin
