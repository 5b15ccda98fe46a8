/*
 * Turns the AutoRecordInput text into key intervals and the intervals into SDL keyboard events.
 * ParseAutoRecordInput cuts the text at commas, and ParseItem checks one item and looks its key up
 * in kKeys. Afterwards UpdateScriptedKeys compares each interval with the time of the tick and
 * pushes an event through the sink only on a change. The down flag in the interval is the sole
 * memory between ticks, so the same vector must be passed each time.
 */
#include "session/scripted_keys.h"

#include <cstring>
#include <cwchar>

namespace tamrisk {
namespace {

// Letters use their character as keycode; the two modifier keys use the scancode with SDL's
// 0x40000000 bit set, so 224 (0xE0) becomes 0x400000E0.
constexpr ScriptedKeyName kKeys[] = {
    {L"a", 4, 'a', 0},         {L"b", 5, 'b', 0},         {L"c", 6, 'c', 0},         {L"d", 7, 'd', 0},
    {L"e", 8, 'e', 0},         {L"f", 9, 'f', 0},         {L"g", 10, 'g', 0},        {L"h", 11, 'h', 0},
    {L"i", 12, 'i', 0},        {L"j", 13, 'j', 0},        {L"k", 14, 'k', 0},        {L"l", 15, 'l', 0},
    {L"m", 16, 'm', 0},        {L"n", 17, 'n', 0},        {L"o", 18, 'o', 0},        {L"p", 19, 'p', 0},
    {L"q", 20, 'q', 0},        {L"r", 21, 'r', 0},        {L"s", 22, 's', 0},        {L"t", 23, 't', 0},
    {L"u", 24, 'u', 0},        {L"v", 25, 'v', 0},        {L"w", 26, 'w', 0},        {L"x", 27, 'x', 0},
    {L"y", 28, 'y', 0},        {L"z", 29, 'z', 0},        {L"space", 44, ' ', 0},
    {L"lctrl", 224, 0x400000E0, 0x0040},                   {L"lshift", 225, 0x400000E1, 0x0001},
};

// The runtime's conversion of the whole piece: leading blanks skipped, the
// rest after the number ignored, no number at all reads as 0.
double ReadSeconds(std::wstring_view piece) {
  // A view need not end in a null, and wcstod would read on past the piece, hence the copy.
  const std::wstring text(piece);
  return std::wcstod(text.c_str(), nullptr);
}

// Spaces inside the name go too, so "l ctrl" finds lctrl; tabs and other blanks stay and make the
// key unknown.
std::wstring WithoutSpaces(std::wstring_view text) {
  std::wstring out;
  for (const wchar_t c : text)
    if (c != L' ') out += c;
  return out;
}

bool ParseItem(std::wstring_view item, std::vector<KeyInterval>& intervals, std::wstring& reason) {
  const size_t colon = item.find(L':');
  // Without a colon, dash becomes npos as well, so one test catches both missing separators. In
  // "w:1.5-3" the colon is at 1 and the dash at 5, giving 1.5 and 3.
  const size_t dash = colon == std::wstring_view::npos ? colon : item.find(L'-', colon + 1);
  if (dash == std::wstring_view::npos) {
    reason = L"AutoRecordInput: expected key:from-to, got \"" + std::wstring(item) + L"\"";
    return false;
  }
  const std::wstring name = WithoutSpaces(item.substr(0, colon));
  const ScriptedKeyName* key = FindScriptedKey(name);
  if (key == nullptr) {
    reason = L"AutoRecordInput: unknown key \"" + name + L"\" (letters, space, lctrl, lshift)";
    return false;
  }
  const double from = ReadSeconds(item.substr(colon + 1, dash - colon - 1));
  const double to = ReadSeconds(item.substr(dash + 1));
  // The end is exclusive, so equal times would never hold the key down.
  if (from >= to) {
    reason = L"AutoRecordInput: empty interval in \"" + std::wstring(item) + L"\"";
    return false;
  }
  intervals.push_back({key->scancode, key->keycode, key->modifiers, from, to, false});
  return true;
}

// memcpy writes at any offset without alignment concerns; callers name T so that the field's width
// is explicit.
template <typename T>
void Put(SdlEventBytes& event, size_t offset, T value) {
  std::memcpy(event.data() + offset, &value, sizeof value);
}

}  // namespace

const ScriptedKeyName* FindScriptedKey(std::wstring_view name) {
  for (const ScriptedKeyName& key : kKeys)
    if (key.name == name) return &key;
  return nullptr;
}

bool ParseAutoRecordInput(std::wstring_view text, std::vector<KeyInterval>& intervals, std::wstring& reason) {
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    // An empty text or a trailing comma yields an empty item, which ParseItem refuses.
    const std::wstring_view item = text.substr(start, comma == std::wstring_view::npos ? comma : comma - start);
    if (!ParseItem(item, intervals, reason)) return false;
    if (comma == std::wstring_view::npos) return true;
    start = comma + 1;
  }
}

SdlEventBytes BuildKeyEvent(const KeyInterval& key, bool down, uint32_t timestamp, uint32_t windowId) {
  SdlEventBytes event{};
  Put<uint32_t>(event, 0, down ? kSdlKeyDown : kSdlKeyUp);
  Put<uint32_t>(event, 4, timestamp);
  Put<uint32_t>(event, 8, windowId);
  Put<uint8_t>(event, 12, down ? 1 : 0);  // state; repeat (13) stays 0
  Put<int32_t>(event, 16, key.scancode);
  Put<int32_t>(event, 20, key.keycode);
  Put<uint16_t>(event, 24, down ? key.modifiers : 0);
  return event;
}

double ScriptedKeyTime(int32_t tick, int32_t rate) {
  return rate > 0 ? (static_cast<double>(tick) + 1) / static_cast<double>(rate) : 0.0;
}

void UpdateScriptedKeys(std::vector<KeyInterval>& intervals, int32_t tick, int32_t rate, bool stopping,
                        KeyEventSink& sink) {
  const double time = ScriptedKeyTime(tick, rate);
  for (KeyInterval& key : intervals) {
    // For "w:1-2" at 60 Hz, tick 59 has time 1.0 and presses the key, and tick 119 has time 2.0
    // and releases it. An interval that falls between two tick times sends nothing.
    const bool wanted = !stopping && key.from <= time && time < key.to;
    if (wanted == key.down) continue;
    const uint32_t timestamp = sink.Timestamp();
    sink.Push(BuildKeyEvent(key, wanted, timestamp, sink.WindowId()));
    key.down = wanted;
  }
}

}  // namespace tamrisk
