// Scripted keys: what AutoRecordInput accepts and refuses, on which recorded
// tick each key goes down and up, the events' bytes, and when the focus
// override applies and what it makes of the window flags.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/wide_text.h"
#include "session/focus_override.h"
#include "session/scripted_keys.h"

namespace tamrisk {
namespace {

struct Parsed {
  bool ok;
  std::vector<KeyInterval> intervals;
  std::wstring reason;
};

Parsed Parse(const std::wstring& text) {
  Parsed parsed;
  parsed.ok = ParseAutoRecordInput(text, parsed.intervals, parsed.reason);
  return parsed;
}

TEST(AutoRecordInputTest, RefusalsNameTheItem) {
  struct Case {
    std::wstring text;
    std::wstring reason;
  };
  const Case cases[] = {
      {L"a 1-2", L"AutoRecordInput: expected key:from-to, got \"a 1-2\""},
      {L"a:12", L"AutoRecordInput: expected key:from-to, got \"a:12\""},
      {L"a-1:2", L"AutoRecordInput: expected key:from-to, got \"a-1:2\""},  // the dash must follow the colon
      {L"", L"AutoRecordInput: expected key:from-to, got \"\""},
      {L"w:1-2,", L"AutoRecordInput: expected key:from-to, got \"\""},
      {L"w:1-2,,a:1-2", L"AutoRecordInput: expected key:from-to, got \"\""},
      {L"W:1-2", L"AutoRecordInput: unknown key \"W\" (letters, space, lctrl, lshift)"},
      {L"Space:1-2", L"AutoRecordInput: unknown key \"Space\" (letters, space, lctrl, lshift)"},
      {L"ctrl:1-2", L"AutoRecordInput: unknown key \"ctrl\" (letters, space, lctrl, lshift)"},
      {L"ab:1-2", L"AutoRecordInput: unknown key \"ab\" (letters, space, lctrl, lshift)"},
      {L" :1-2", L"AutoRecordInput: unknown key \"\" (letters, space, lctrl, lshift)"},
      {L"\tw:1-2", L"AutoRecordInput: unknown key \"\tw\" (letters, space, lctrl, lshift)"},  // only spaces go
      {L"1:1-2", L"AutoRecordInput: unknown key \"1\" (letters, space, lctrl, lshift)"},
      {L"a:3-3", L"AutoRecordInput: empty interval in \"a:3-3\""},
      {L"a:4-3", L"AutoRecordInput: empty interval in \"a:4-3\""},
      {L"a:-", L"AutoRecordInput: empty interval in \"a:-\""},  // both missing numbers read 0
      {L"a: 2 -x", L"AutoRecordInput: empty interval in \"a: 2 -x\""},
      {L"a:5e-3-4", L"AutoRecordInput: empty interval in \"a:5e-3-4\""},  // from reads "5e", to "3-4"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    const Parsed parsed = Parse(c.text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.reason, c.reason);
  }
}

TEST(AutoRecordInputTest, AcceptedItemsAndTheirNumbers) {
  struct Case {
    std::wstring text;
    int32_t scancode;
    int32_t keycode;
    uint16_t modifiers;
    double from, to;
  };
  const Case cases[] = {
      {L"a:1-2", 4, 97, 0, 1, 2},
      {L"z:0-0.5", 29, 122, 0, 0, 0.5},
      {L"w:1-3", 26, 119, 0, 1, 3},
      {L"space:2.5-2.6", 44, 32, 0, 2.5, 2.6},
      {L"lctrl:0-1", 224, 0x400000E0, 0x0040, 0, 1},
      {L"lshift:0-1", 225, 0x400000E1, 0x0001, 0, 1},
      {L" s p a c e :1-2", 44, 32, 0, 1, 2},       // spaces in the key part go
      {L"a:  \t1.5-  2", 4, 97, 0, 1.5, 2},         // leading blanks of a number are skipped
      {L"a:1s-2 seconds", 4, 97, 0, 1, 2},          // what follows a number is ignored
      {L"a:-2", 4, 97, 0, 0, 2},                    // a missing number reads 0
      {L"a:x-2", 4, 97, 0, 0, 2},
      {L"a:0.25-1e1", 4, 97, 0, 0.25, 10},
      {L"a:1e-3-4", 4, 97, 0, 1, 3},  // the first dash after the colon ends from, even inside an exponent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text));
    const Parsed parsed = Parse(c.text);
    ASSERT_TRUE(parsed.ok) << WideToUtf8(parsed.reason);
    ASSERT_EQ(parsed.intervals.size(), 1u);
    const KeyInterval& key = parsed.intervals[0];
    EXPECT_EQ(key.scancode, c.scancode);
    EXPECT_EQ(key.keycode, c.keycode);
    EXPECT_EQ(key.modifiers, c.modifiers);
    EXPECT_EQ(key.from, c.from);
    EXPECT_EQ(key.to, c.to);
    EXPECT_FALSE(key.down);
  }
}

TEST(AutoRecordInputTest, EveryLetterIsItsOwnKey) {
  for (wchar_t letter = L'a'; letter <= L'z'; ++letter) {
    const ScriptedKeyName* key = FindScriptedKey(std::wstring(1, letter));
    ASSERT_NE(key, nullptr) << static_cast<char>(letter);
    EXPECT_EQ(key->scancode, letter - 93);
    EXPECT_EQ(key->keycode, letter);
    EXPECT_EQ(key->modifiers, 0);
  }
}

TEST(AutoRecordInputTest, ItemsKeepTheirOrderAndAFailureKeepsTheEarlierOnes) {
  std::vector<KeyInterval> intervals;
  std::wstring reason;
  ASSERT_TRUE(ParseAutoRecordInput(L"w:1-3,space:2.5-2.6", intervals, reason));
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_EQ(intervals[0].scancode, 26);
  EXPECT_EQ(intervals[1].scancode, 44);

  // The list is only appended to: a second text adds, and its failing item stops it there.
  EXPECT_FALSE(ParseAutoRecordInput(L"a:0-1,b:5-4,c:0-1", intervals, reason));
  EXPECT_EQ(reason, L"AutoRecordInput: empty interval in \"b:5-4\"");
  ASSERT_EQ(intervals.size(), 3u);
  EXPECT_EQ(intervals[2].scancode, 4);
}

// Events as the game's queue would take them.
class EventList : public KeyEventSink {
 public:
  uint32_t Timestamp() override { return ++clock; }
  uint32_t WindowId() override { return windowId; }
  void Push(const SdlEventBytes& event) override { events.push_back(event); }

  uint32_t clock = 1000;
  uint32_t windowId = 7;
  std::vector<SdlEventBytes> events;
};

template <typename T>
T Field(const SdlEventBytes& event, size_t offset) {
  T value;
  std::memcpy(&value, event.data() + offset, sizeof value);
  return value;
}

struct Edge {
  int32_t tick;
  int32_t scancode;
  bool down;
  bool operator==(const Edge&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Edge& edge) {
  return out << "{tick " << edge.tick << ", scancode " << edge.scancode << (edge.down ? ", down}" : ", up}");
}

// The key edges of recording ticks 0 .. lastTick at rate, stopping at lastTick when asked.
std::vector<Edge> Play(const std::wstring& text, int32_t rate, int32_t lastTick, bool stopAtLast) {
  std::vector<KeyInterval> intervals;
  std::wstring reason;
  EXPECT_TRUE(ParseAutoRecordInput(text, intervals, reason)) << WideToUtf8(reason);
  EventList sink;
  ScriptedKeyPlayer player(intervals, sink);
  std::vector<Edge> edges;
  for (int32_t tick = 0; tick <= lastTick; ++tick) {
    const size_t before = sink.events.size();
    static_cast<ScriptedKeys&>(player).Update(tick, rate, stopAtLast && tick == lastTick);
    for (size_t i = before; i < sink.events.size(); ++i)
      edges.push_back({tick, Field<int32_t>(sink.events[i], 16), Field<uint32_t>(sink.events[i], 0) == kSdlKeyDown});
  }
  return edges;
}

TEST(ScriptedKeysTest, KeysGoDownAndUpOnTheTicksWhoseEndIsInTheirInterval) {
  struct Case {
    std::wstring text;
    int32_t rate;
    int32_t lastTick;
    bool stop;
    std::vector<Edge> edges;
  };
  const Case cases[] = {
      // The tick ending at 1.0 s is 59; the one ending at 3.0 s is 179; 156 / 60 is exactly 2.6.
      {L"w:1-3,space:2.5-2.6", 60, 300, false, {{59, 26, true}, {149, 44, true}, {155, 44, false}, {179, 26, false}}},
      // Stopping at 2.55 s (tick 152) releases both keys, in list order.
      {L"w:1-3,space:2.5-2.6", 60, 152, true, {{59, 26, true}, {149, 44, true}, {152, 26, false}, {152, 44, false}}},
      // A key not down when stopping sends nothing.
      {L"w:1-3,space:2.5-2.6", 60, 100, true, {{59, 26, true}, {100, 26, false}}},
      // The tick ending at 1.85 s is 110, and it is already past the interval.
      {L"a:1-1.85", 60, 120, false, {{59, 4, true}, {110, 4, false}}},
      // An interval from 0 is down at the first tick; one shorter than a tick may never be seen.
      {L"a:0-0.05,b:0.051-0.052", 60, 10, false, {{0, 4, true}, {2, 4, false}}},
      {L"lshift:0.1-0.2", 10, 5, false, {{0, 225, true}, {1, 225, false}}},
      // No rate: the time stays 0, so only intervals from 0 are down.
      {L"a:0-1,b:0.5-1", 0, 3, false, {{0, 4, true}}},
      {L"a:0-1", -60, 3, true, {{0, 4, true}, {3, 4, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.text) + " at " + std::to_string(c.rate));
    EXPECT_EQ(Play(c.text, c.rate, c.lastTick, c.stop), c.edges);
  }
}

TEST(ScriptedKeysTest, TheTimeIsTheTicksEndDividedByTheRate) {
  // 111 times a rounded 1 / 60 gives 1.8499999999999999, below an interval end of 1.85.
  EXPECT_EQ(ScriptedKeyTime(110, 60), 1.85);
  EXPECT_EQ(ScriptedKeyTime(155, 60), 2.6);
  EXPECT_EQ(ScriptedKeyTime(59, 60), 1.0);
  EXPECT_EQ(ScriptedKeyTime(0, 0), 0.0);
  EXPECT_EQ(ScriptedKeyTime(10, -1), 0.0);
}

TEST(ScriptedKeysTest, EventBytes) {
  struct Case {
    std::wstring key;
    bool down;
    int32_t scancode;
    int32_t keycode;
    uint16_t modifiers;
  };
  const Case cases[] = {
      {L"w", true, 26, 119, 0},
      {L"space", false, 44, 32, 0},
      {L"lctrl", true, 224, 0x400000E0, 0x0040},
      {L"lctrl", false, 224, 0x400000E0, 0},  // the modifier is sent only while the key goes down
      {L"lshift", true, 225, 0x400000E1, 0x0001},
      {L"lshift", false, 225, 0x400000E1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(WideToUtf8(c.key) + (c.down ? " down" : " up"));
    const ScriptedKeyName* name = FindScriptedKey(c.key);
    ASSERT_NE(name, nullptr);
    const KeyInterval key{name->scancode, name->keycode, name->modifiers, 0, 1, false};
    const SdlEventBytes event = BuildKeyEvent(key, c.down, 123456, 3);
    EXPECT_EQ(Field<uint32_t>(event, 0), c.down ? 0x300u : 0x301u);
    EXPECT_EQ(Field<uint32_t>(event, 4), 123456u);
    EXPECT_EQ(Field<uint32_t>(event, 8), 3u);
    EXPECT_EQ(event[12], c.down ? 1 : 0);
    EXPECT_EQ(event[13], 0);  // repeat
    EXPECT_EQ(Field<int32_t>(event, 16), c.scancode);
    EXPECT_EQ(Field<int32_t>(event, 20), c.keycode);
    EXPECT_EQ(Field<uint16_t>(event, 24), c.modifiers);
    for (size_t i : {14, 15, 26, 27})
      EXPECT_EQ(event[i], 0) << i;
    for (size_t i = 28; i < kSdlEventSize; ++i) ASSERT_EQ(event[i], 0) << i;
  }
}

TEST(ScriptedKeysTest, EachEventCarriesTheClockAndTheGamesWindow) {
  std::vector<KeyInterval> intervals;
  std::wstring reason;
  ASSERT_TRUE(ParseAutoRecordInput(L"a:0-1,b:0-1", intervals, reason));
  EventList sink;
  sink.windowId = 0;  // no window known yet
  UpdateScriptedKeys(intervals, 0, 60, false, sink);
  sink.windowId = 5;
  UpdateScriptedKeys(intervals, 1, 60, true, sink);
  ASSERT_EQ(sink.events.size(), 4u);
  const uint32_t windows[] = {0, 0, 5, 5};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(Field<uint32_t>(sink.events[i], 4), 1001 + i) << i;
    EXPECT_EQ(Field<uint32_t>(sink.events[i], 8), windows[i]) << i;
  }
  // Nothing more to send once every key is up.
  UpdateScriptedKeys(intervals, 2, 60, true, sink);
  EXPECT_EQ(sink.events.size(), 4u);
}

TEST(FocusOverrideTest, WhichSessionsOverrideTheFocus) {
  struct Case {
    const char* name;
    int32_t mode;
    std::wstring autoLoad;
    bool recordFromSave;
    double autoRecordSeconds;
    bool wanted;
  };
  const Case cases[] = {
      {"playback", kSessionPlayback, L"", false, 0, true},
      {"record with AutoLoad", kSessionRecord, L"start.sav", false, 0, true},
      {"record from a save that stops by itself", kSessionRecord, L"", true, 5, true},
      {"record from a save until F11", kSessionRecord, L"", true, 0, false},
      {"record by F11", kSessionRecord, L"", false, 5, false},
      {"off", kSessionOff, L"start.sav", true, 5, false},
  };
  for (const Case& c : cases) {
    SessionConfig config;
    config.mode = c.mode;
    config.autoLoad = c.autoLoad;
    config.recordFromSave = c.recordFromSave;
    config.autoRecordSeconds = c.autoRecordSeconds;
    EXPECT_EQ(WantsFocusOverride(config), c.wanted) << c.name;
  }
}

TEST(FocusOverrideTest, TheWindowReadsShownAndFocused) {
  struct Case {
    uint32_t real, seen;
  };
  const Case cases[] = {
      {0x0, 0x600},
      {0x2 | 0x4, 0x2 | 0x4 | 0x600},  // OpenGL and shown stay
      {0x2 | 0x8 | 0x40, 0x2 | 0x600},  // hidden and minimized go
      {0xFFFFFFFF, 0xFFFFFFFF & ~0x48u},
      {0x600, 0x600},
  };
  for (const Case& c : cases) EXPECT_EQ(OverriddenWindowFlags(c.real), c.seen) << std::hex << c.real;
}

}  // namespace
}  // namespace tamrisk
