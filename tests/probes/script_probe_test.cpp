// The script probe's portable parts: CSV-safe names, host strings read through
// a reader, keys and their hash, the key table, nesting and the window report.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "probes/script_report.h"

namespace tamrisk {
namespace {

using namespace script_probe;

// The buffer is filled with X so that a missing terminator shows up at out[count]. The returned
// string is cut by the reported count, so the callers check the text and the length together. The
// size must be at least 1, since the terminator needs a place.
std::string CsvSafe(const std::string& text, size_t size) {
  std::vector<char> out(size, 'X');
  const size_t count = CopyCsvSafe(out.data(), size, text.data(), text.size());
  EXPECT_EQ(out[count], 0);
  return std::string(out.data(), count);
}

// Commas, quotes, carriage returns and line feeds each become one space, so the length does not
// change; tabs, semicolons and bars stay. The size includes the terminator: "abcdef" in 4 bytes
// gives "abc", and a size of 1 leaves room for the terminator alone.
TEST(ScriptCsvSafe, ReplacesWhatBreaksAFieldAndKeepsToTheBuffer) {
  struct Case {
    std::string text;
    size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"void OnTick(float, int)", 96, "void OnTick(float  int)"},
      {"say \"hi\"", 96, "say  hi "},
      {"line\r\nnext\n", 96, "line  next "},
      {"tab\tand;semicolon|bar", 96, "tab\tand;semicolon|bar"},
      {"abcdef", 4, "abc"},
      {"a,b", 3, "a "},
      {"abc", 1, ""},
      {"", 96, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CsvSafe(c.text, c.size), c.expected) << c.text << " / " << c.size;
}

// Host memory for ReadHostName: string objects and texts at addresses of
// their own; reads of null or of a poisoned address fail, as a fault would.
class FakeHost {
 public:
  // A string object in the host's layout, its text inline or on the "heap".
  uintptr_t String(const std::string& text, uint64_t capacity = 0) {
    HostStringObject object{};
    object.length = text.size();
    // A capacity of 0 asks for a plausible one: 15 for texts below sixteen characters, otherwise
    // the length with its low four bits set, so 16 gives 31 and 100 gives 111. Passing another
    // value builds an object whose fields disagree with its text.
    object.capacity = capacity != 0 ? capacity : (text.size() < 16 ? 15 : text.size() | 15);
    // The capacity, not the length, decides where the text lives, which is the same test
    // ReadHostName has to make.
    if (object.capacity < 16) {
      std::memcpy(object.text, text.data(), std::min<size_t>(text.size(), 16));
    } else {
      // On the heap path the first eight bytes of the text field hold the address of a separate
      // block, so reading the name takes a second read that can fail on its own.
      const uintptr_t heap = Bytes(text);
      std::memcpy(object.text, &heap, sizeof heap);
    }
    return Bytes(std::string(reinterpret_cast<const char*>(&object), sizeof object));
  }
  uintptr_t Bytes(const std::string& bytes) {
    // Each block is a separately allocated string, because its address is handed out. Short
    // strings keep their characters inside the string object, so holding them by value would move
    // them whenever the vector grows.
    blocks_.push_back(std::make_unique<std::string>(bytes));
    return reinterpret_cast<uintptr_t>(blocks_.back()->data());
  }
  // Only one address is poisoned at a time, and only a read that starts exactly there fails; a
  // second call replaces the first.
  void Poison(uintptr_t address) { poisoned_ = address; }
  // The returned reader points back to this host, which must outlive it. A failing read returns
  // false and leaves the destination untouched, so the code under test cannot count on zeros
  // there.
  auto Reader() {
    return [this](const void* address, void* to, size_t bytes) {
      if (address == nullptr || reinterpret_cast<uintptr_t>(address) == poisoned_) return false;
      std::memcpy(to, address, bytes);
      return true;
    };
  }

 private:
  std::vector<std::unique_ptr<std::string>> blocks_;
  uintptr_t poisoned_ = 0;
};

// The rows sit on both sides of the two limits: 15 characters are still inline and 16 go to the
// heap, and an output size of 48 keeps 47 characters because the terminator takes one. The commas
// show that both paths clean the text for CSV.
TEST(ScriptHostName, InlineWhileTheCapacityIsBelowSixteenAndAtMostTheBufferLessOne) {
  const std::string long100(100, 'n');
  struct Case {
    const char* what;
    std::string text;
    uint64_t capacity;  // 0: the runtime's own
    size_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"short, inline", "game", 0, 48, "game"},
      {"fifteen, the last inline length", "void OnUpdate()", 0, 48, "void OnUpdate()"},
      {"sixteen, on the heap", "void OnUpdate(x)", 0, 48, "void OnUpdate(x)"},
      {"long, cut to 47", long100, 0, 48, long100.substr(0, 47)},
      {"long, cut to 95", long100, 0, 96, long100.substr(0, 95)},
      {"a comma on the heap", "void OnTick(float, int)", 0, 48, "void OnTick(float  int)"},
      {"an inline comma", "a,b", 0, 48, "a b"},
      {"empty", "", 0, 48, ""},
  };
  for (const Case& c : cases) {
    FakeHost host;
    char out[96];
    // The buffer is always 96 bytes, so the cut to 47 must come from the size passed in. The
    // returned length is that of the shortened text, not of the host's string.
    const size_t length = ReadHostName(host.Reader(), host.String(c.text, c.capacity), out, c.size);
    EXPECT_EQ(std::string(out), c.expected) << c.what;
    EXPECT_EQ(length, c.expected.size()) << c.what;
  }
}

TEST(ScriptHostName, AnythingUnreadableGivesAnEmptyName) {
  FakeHost host;
  char out[48];
  // Old text is put in the buffer first, so the test notices a reader that returns 0 but leaves
  // the previous name standing.
  std::strcpy(out, "stale");
  EXPECT_EQ(ReadHostName(host.Reader(), 0, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");

  // A heap pointer of null with a length, or a text that faults.
  HostStringObject nullText{};
  // With capacity 31 the name is looked up through the pointer, which is zero here. The object
  // itself reads well and only the second read, of the text, fails.
  nullText.length = 20;
  nullText.capacity = 31;
  const uintptr_t object = host.Bytes(std::string(reinterpret_cast<const char*>(&nullText), sizeof nullText));
  std::strcpy(out, "stale");
  EXPECT_EQ(ReadHostName(host.Reader(), object, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");

  // At 29 characters the text is on the heap. Its address is taken out of the object's text field
  // and poisoned, so the object stays readable and the failure comes at the text alone.
  const uintptr_t faulting = host.String("a text of twenty-nine letters");
  HostStringObject fields;
  std::memcpy(&fields, reinterpret_cast<const void*>(faulting), sizeof fields);
  uintptr_t text;
  std::memcpy(&text, fields.text, sizeof text);
  host.Poison(text);
  EXPECT_EQ(ReadHostName(host.Reader(), faulting, out, sizeof out), 0u);
  EXPECT_STREQ(out, "");
}

// Capacity 15 selects the inline path, and the copy stops at 15 characters although the length
// says 40 and the output has room for 47. Following the length would take bytes beyond the sixteen
// of the text field, so the sixteenth, the "f", is already left out.
TEST(ScriptHostName, AnInlineTextNeverReadsPastTheObjectsSixteenBytes) {
  FakeHost host;
  HostStringObject torn{};
  std::memcpy(torn.text, "0123456789abcdef", 16);
  torn.length = 40;  // a length that does not fit the capacity
  torn.capacity = 15;
  char out[48];
  ReadHostName(host.Reader(), host.Bytes(std::string(reinterpret_cast<const char*>(&torn), sizeof torn)), out,
               sizeof out);
  EXPECT_STREQ(out, "0123456789abcde");
}

// A context as Execute sees it: name A's object at +136 (string at +16),
// name B's at +144 (string at +8).
uintptr_t Context(FakeHost& host, uintptr_t objectA, uintptr_t objectB) {
  // 152 bytes end right after the second pointer, which takes up +144 to +151. An object address
  // of 0 stands for a context without that object.
  std::string context(152, '\0');
  std::memcpy(context.data() + kNameAObject, &objectA, 8);
  std::memcpy(context.data() + kNameBObject, &objectB, 8);
  return host.Bytes(context);
}

// The string object lies inside the holder by value, not behind a pointer, so its 32 bytes are
// copied to the offset. A heap address among them stays valid because the host keeps every block
// it handed out.
uintptr_t Holder(FakeHost& host, uint32_t offset, const std::string& name) {
  const uintptr_t string = host.String(name);
  std::string holder(offset + 32, '\0');
  std::memcpy(holder.data() + offset, reinterpret_cast<const void*>(string), 32);
  return host.Bytes(holder);
}

// The two names are read independently: a null object empties its own name and leaves the other
// whole, and a null context empties both. Both buffers start as "stale", so a name that was
// skipped instead of cleared would be seen.
TEST(ScriptContextNames, ReadThroughTheContextsTwoObjectsAndEmptyForANullOne) {
  FakeHost host;
  const std::string longName = "maps/01_bunker_entrance/01_bunker_entrance_level_script.hps";
  struct Case {
    const char* what;
    uintptr_t context;
    std::string a, b;
  };
  const uintptr_t moduleObject = Holder(host, kNameAString, longName);
  const uintptr_t functionObject = Holder(host, kNameBString, "void OnTick(float, int)");
  const Case cases[] = {
      {"both", Context(host, moduleObject, functionObject), longName.substr(0, 47), "void OnTick(float  int)"},
      {"no module", Context(host, 0, functionObject), "", "void OnTick(float  int)"},
      {"no function", Context(host, moduleObject, 0), longName.substr(0, 47), ""},
      {"neither", Context(host, 0, 0), "", ""},
      {"no context", 0, "", ""},
  };
  for (const Case& c : cases) {
    char a[kNameBytes] = "stale", b[kNameBytes] = "stale";
    ReadContextNames(host.Reader(), c.context, a, b);
    EXPECT_EQ(std::string(a), c.a) << c.what;
    EXPECT_EQ(std::string(b), c.b) << c.what;
  }
}

std::string Key(const char* phase, bool main, const char* a, const char* b, const char* pending) {
  char key[kKeyBytes];
  const size_t length = FormatScriptKey(key, phase, main, a, b, pending);
  EXPECT_EQ(length, std::strlen(key));
  return key;
}

// A key is the phase, then "+w" when not on the main thread, then three fields after bars. A
// missing pending name is written as "?", while missing A and B names simply stay empty, which is
// how "outside+w|||OnNullObjects" comes about.
TEST(ScriptKey, PhaseThreadNamesAndThePendingName) {
  struct Case {
    const char* phase;
    bool main;
    const char* a;
    const char* b;
    const char* pending;
    const char* expected;
  };
  const Case cases[] = {
      {"tick", true, "game", "void OnTick(float  int)", "OnTick", "tick|game|void OnTick(float  int)|OnTick"},
      {"tick", false, "game", "void OnTick(float  int)", "OnTick", "tick+w|game|void OnTick(float  int)|OnTick"},
      {"draw", true, "game", "void OnIdle()", "", "draw|game|void OnIdle()|?"},
      {"outside", false, "", "", "OnNullObjects", "outside+w|||OnNullObjects"},
      {"?", true, "m", "f", "p", "?|m|f|p"},
  };
  for (const Case& c : cases) EXPECT_EQ(Key(c.phase, c.main, c.a, c.b, c.pending), c.expected);
}

// The two rows with 58 and 59 characters bracket the limit: 101 + 58 is exactly 159 and fits
// whole, and one more is cut by one. For "callback+w" the part before the pending name is 107
// characters, so 52 of it remain.
TEST(ScriptKey, CutTo159CharactersAsTheFormatWouldBe) {
  const std::string a47(47, 'a'), b47(47, 'b'), p95(95, 'p'), p40(40, 'p');
  struct Case {
    const char* phase;
    bool main;
    std::string a, b, pending;
  };
  // 5 + 47 + 1 + 47 + 1 = 101 before the pending name: 58 of it fit; with
  // "+w", 56; with a 40-character name the key is whole.
  const Case cases[] = {
      {"tick", true, a47, b47, p95},
      {"callback", false, a47, b47, p95},
      {"tick", true, a47, b47, p40},
      {"tick", true, a47, b47, std::string(58, 'p')},
      {"tick", true, a47, b47, std::string(59, 'p')},
  };
  for (const Case& c : cases) {
    // snprintf with a buffer of the same size serves as the reference, so the key must match it
    // character by character, including where it is cut.
    char reference[kKeyBytes];
    std::snprintf(reference, sizeof reference, "%s%s|%s|%s|%s", c.phase, c.main ? "" : "+w", c.a.c_str(),
                  c.b.c_str(), c.pending.empty() ? "?" : c.pending.c_str());
    const std::string key = Key(c.phase, c.main, c.a.c_str(), c.b.c_str(), c.pending.c_str());
    EXPECT_EQ(key, reference);
    EXPECT_LE(key.size(), 159u);
  }
  EXPECT_EQ(Key("tick", true, a47.c_str(), b47.c_str(), p95.c_str()).size(), 159u);
}

// Building the key uses up the pending name. If it stayed in the thread's state, a later execution
// that was never prepared would be counted under the name of an earlier one.
TEST(ScriptKey, APrepareNameIsTakenByOneExecution) {
  ScriptThreadState state{};
  CopyCsvSafe(state.pendingName, sizeof state.pendingName, "OnOuter", 7);
  char key[kKeyBytes];
  TakeScriptKey(state, key, "tick", true, "game", "void OnOuter()");
  EXPECT_STREQ(key, "tick|game|void OnOuter()|OnOuter");
  TakeScriptKey(state, key, "tick", true, "game", "void OnOuter()");
  EXPECT_STREQ(key, "tick|game|void OnOuter()|?");
}

TEST(ScriptKey, HashIsFnv1aWithTheLowestBitSet) {
  // FNV-1a's published values: "" is the offset basis (already odd), "a" is 0xAF63DC4C8601EC8C.
  EXPECT_EQ(HashScriptKey("", 0), 0xCBF29CE484222325ull);
  // The published value ends in 8C and the forced bit makes it 8D. A hash with its lowest bit set
  // can never be 0, which leaves 0 free to mark an unused table entry.
  EXPECT_EQ(HashScriptKey("a", 1), 0xAF63DC4C8601EC8Dull);
  EXPECT_EQ(HashScriptKey("foobar", 6), 0x85944171F73967E8ull | 1);
}

// This repeats the table's own choice of first entry, and the tests below depend on the two
// agreeing. The shift drops the low nine bits, the forced one among them; the mask works as a
// modulo only while kKeyEntries is a power of two.
uint32_t StartOf(const std::string& key) {
  return static_cast<uint32_t>(HashScriptKey(key.data(), key.size()) >> 9) & (kKeyEntries - 1);
}

class ScriptKeyTableTest : public ::testing::Test {
 protected:
  uint32_t Find(const std::string& key) { return table_->Find(key.data(), key.size()); }
  // Occupies `count` entries from `start` (wrapping) with other keys' hashes.
  void Occupy(uint32_t start, uint32_t count) {
    // The made-up hashes are 0x1001, 0x1003 and so on: non-zero, so the entries count as taken,
    // and different from each other, so none looks like a second copy of another.
    for (uint32_t i = 0; i < count; ++i) table_->Entry((start + i) % kKeyEntries).hash = 0x1000 + 2 * i + 1;
  }
  std::unique_ptr<ScriptKeyTable> table_ = std::make_unique<ScriptKeyTable>();
};

// The second lookup has to recognise the stored hash and return the same index instead of claiming
// the next free entry. The worker's key differs only by "+w" but is a key of its own, so time on
// the two kinds of thread stays apart.
TEST_F(ScriptKeyTableTest, AKeyIsClaimedOnceAtItsStartAndFoundAgain) {
  const std::string main = "tick|game|void OnTick(float  int)|OnTick", worker = "tick+w|game|void OnTick(float  int)|OnTick";
  const uint32_t first = Find(main);
  EXPECT_EQ(first, StartOf(main));
  EXPECT_EQ(Find(main), first);
  EXPECT_EQ(table_->Entry(first).used.load(), 1u);
  EXPECT_STREQ(table_->Entry(first).text, main.c_str());
  EXPECT_EQ(table_->Entry(first).hash.load(), HashScriptKey(main.data(), main.size()));
  const uint32_t second = Find(worker);
  EXPECT_NE(second, first);
  EXPECT_STREQ(table_->Entry(second).text, worker.c_str());
}

TEST_F(ScriptKeyTableTest, ProbesSixtyFourEntriesWrappingThenGivesUp) {
  // A key whose 64 entries wrap past the table's end.
  std::string key;
  // Tries "key0", "key1" and so on until one starts among the table's last 20 entries. A search of
  // 64 entries from there must wrap to the beginning.
  for (int i = 0; StartOf(key) < kKeyEntries - 20; ++i) key = "key" + std::to_string(i);
  const uint32_t start = StartOf(key);
  struct Case {
    uint32_t occupied;
    uint32_t expected;
  };
  // With 63 entries taken, the 64th and last attempt lands on start + 63, modulo the table size.
  // With 64 taken there is no attempt left, and the caller gets kNoKey instead of a longer search.
  const Case cases[] = {
      {1, (start + 1) % kKeyEntries},
      {63, (start + 63) % kKeyEntries},  // the last entry tried, past the end
      {64, kNoKey},
  };
  for (const Case& c : cases) {
    // Each row needs a fresh table, because a successful Find claims the entry it returns and
    // would change the occupancy for the next row.
    table_ = std::make_unique<ScriptKeyTable>();
    Occupy(start, c.occupied);
    EXPECT_EQ(Find(key), c.expected) << c.occupied << " occupied";
  }
  // The 65th entry free does not help.
  table_ = std::make_unique<ScriptKeyTable>();
  Occupy(start, 64);
  // Makes sure that the entry just beyond the search range really is free, so the kNoKey that
  // follows comes from the limit and not from a full table.
  EXPECT_EQ(table_->Entry((start + 64) % kKeyEntries).hash.load(), 0u);
  EXPECT_EQ(Find(key), kNoKey);
  table_->Count(kNoKey, 100, 0);  // counts nothing, touches nothing
}

// Four threads meet the same 50 new keys at about the same time, so claiming an entry, publishing
// its text and counting all race with each other.
TEST_F(ScriptKeyTableTest, ThreadsMeetingANewKeyShareOneEntry) {
  const std::string key = "tick+w|game|void OnTick(float  int)|OnTick";
  std::vector<uint32_t> found(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < found.size(); ++t)
    threads.emplace_back([&, t] {
      // 1000 rounds over 50 keys give 20 calls per key and thread, so 80 per key over the four
      // threads. Each thread writes only its own element of found, which is sized before any of
      // them starts.
      for (int i = 0; i < 1000; ++i) {
        found[t] = Find(key + std::to_string(i % 50));
        table_->Count(found[t], 1, 0);
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::map<std::string, uint64_t> calls;
  for (uint32_t i = 0; i < kKeyEntries; ++i)
    if (table_->Entry(i).used) calls[table_->Entry(i).text] += table_->Entry(i).calls;
  EXPECT_EQ(calls.size(), 50u);
  for (const auto& [text, count] : calls) EXPECT_EQ(count, 4u * 20) << text;
}

// Executions as (enter key at t) and (leave at t), in order on one thread.
struct Step {
  // Leaving names no key: it closes the innermost execution still open, so the steps must nest
  // like brackets.
  bool enter;
  uint32_t key;  // for enter
  uint64_t at;
};

struct Totals {
  uint64_t calls, total, exclusive;
  bool operator==(const Totals&) const = default;
};

// A finished execution adds its whole time to its parent's child time, and exclusive time is the
// total less that sum. Only direct children count: the grandchild's 10 comes off key 2, giving 50
// - 10 = 40, and key 1 loses 50 + 20 from its 100 and keeps 30.
TEST(ScriptNesting, ExclusiveTimeLeavesOutNestedExecutions) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::map<uint32_t, Totals> expected;
  };
  // An execution with kNoKey still needs its place on the stack, or its 30 ticks would be credited
  // to key 1, which must end at 70. A key nested in itself counts both runs: totals of 50 and 20
  // make 70, more than the 50 that passed, while the exclusive parts 30 and 20 add up to exactly
  // 50.
  const Case cases[] = {
      {"one level", {{true, 1, 100}, {true, 2, 130}, {false, 0, 170}, {false, 0, 200}},
       {{1, {1, 100, 60}}, {2, {1, 40, 40}}}},
      {"two children and a grandchild",
       {{true, 1, 0}, {true, 2, 10}, {true, 3, 20}, {false, 0, 30}, {false, 0, 60}, {true, 4, 70}, {false, 0, 90},
        {false, 0, 100}},
       {{1, {1, 100, 30}}, {2, {1, 50, 40}}, {3, {1, 10, 10}}, {4, {1, 20, 20}}}},
      {"a nested key the table had no room for still counts as child time",
       {{true, 1, 0}, {true, kNoKey, 10}, {false, 0, 40}, {false, 0, 100}}, {{1, {1, 100, 70}}}},
      {"the same key nested in itself", {{true, 5, 0}, {true, 5, 10}, {false, 0, 30}, {false, 0, 50}},
       {{5, {2, 70, 50}}}},
  };
  for (const Case& c : cases) {
    auto table = std::make_unique<ScriptKeyTable>();
    ScriptThreadState state{};
    for (const Step& step : c.steps) {
      if (step.enter) ASSERT_TRUE(EnterScript(state, step.key, step.at)) << c.what;
      else LeaveScript(state, *table, step.at);
    }
    EXPECT_EQ(state.depth, 0u) << c.what;
    std::map<uint32_t, Totals> counted;
    for (uint32_t i = 0; i < kKeyEntries; ++i) {
      const ScriptKeyEntry& e = table->Entry(i);
      // Gathers every entry that was counted, not just the expected ones, so time booked under a
      // wrong key makes the comparison fail too.
      if (e.calls != 0) counted[i] = {e.calls, e.totalTicks, e.exclusiveTicks};
    }
    EXPECT_EQ(counted, c.expected) << c.what;
  }
}

TEST(ScriptNesting, SixteenLevelsAreTimedAndDeeperOnesRunUntimed) {
  auto table = std::make_unique<ScriptKeyTable>();
  ScriptThreadState state{};
  for (uint32_t level = 0; level < kMaxDepth; ++level) ASSERT_TRUE(EnterScript(state, level, level * 10));
  // A refused entry leaves the depth alone, so it must not be followed by a LeaveScript. That call
  // would close the sixteenth level early and shift every later one.
  EXPECT_FALSE(EnterScript(state, 99, 1000));
  EXPECT_FALSE(EnterScript(state, 99, 1001));
  EXPECT_EQ(state.depth, kMaxDepth);
  // Closes the levels from the innermost outwards. The innermost, level 15, runs from 150 to 1840
  // and has no child, so all its 1690 ticks are exclusive; level 14 runs from 140 to 1850, and
  // 1710 - 1690 leaves 20.
  for (uint32_t level = kMaxDepth; level > 0; --level) LeaveScript(state, *table, 2000 - level * 10);
  EXPECT_EQ(table->Entry(99).calls, 0u);
  for (uint32_t level = 0; level < kMaxDepth; ++level) {
    EXPECT_EQ(table->Entry(level).calls, 1u) << level;
    // Level l runs from 10 l to 2000 - 10 (l + 1); the one inside it takes 20 less.
    EXPECT_EQ(table->Entry(level).totalTicks, 1990u - 20 * level) << level;
    EXPECT_EQ(table->Entry(level).exclusiveTicks, level + 1 < kMaxDepth ? 20u : 1990u - 20 * level) << level;
  }
}

// The counters are unsigned, so 10 - 25 would wrap to a huge number. The exclusive part stops at
// zero instead, while the call and its total are still counted.
TEST(ScriptNesting, ChildTimeAboveTheCallsOwnCountsNoExclusiveTime) {
  auto table = std::make_unique<ScriptKeyTable>();
  table->Count(3, 10, 25);
  EXPECT_EQ(table->Entry(3).calls, 1u);
  EXPECT_EQ(table->Entry(3).totalTicks, 10u);
  EXPECT_EQ(table->Entry(3).exclusiveTicks, 0u);
}

class ScriptsReportTest : public ::testing::Test {
 protected:
  // Sets the running totals of one key, as a snapshot would show them, not an amount for one
  // window. For an index already present only the counts are replaced and the text argument is
  // ignored, which is why later calls can pass an empty one.
  void Key(uint32_t index, const std::string& key, uint64_t calls, uint64_t totalUs, uint64_t exclusiveUs) {
    for (ScriptKeySnapshot& k : now_.keys)
      if (k.index == index) {
        k.counts = {calls, totalUs * 1000, exclusiveUs * 1000};
        return;
      }
    now_.keys.push_back({index, key, {calls, totalUs * 1000, exclusiveUs * 1000}});
  }
  // A 1 GHz counter: 1000 ticks per microsecond.
  ScriptsWindow Window(uint64_t window, double elapsed, uint64_t ticks, const char* step = "base") {
    // The same reporter is used for the whole test, since it has to remember the previous totals
    // to work out what each window added.
    return reporter_.Window(now_, {window, elapsed, step, 1.0, ticks, 1e9});
  }

  ScriptsSnapshot now_;
  ScriptsReporter reporter_;
};

// Rows follow the table's order, while the summary line is sorted by exclusive time: OnOuter comes
// second in the rows but last in the line, as 1200 of its 3000 microseconds are its own. A key
// without calls gets neither.
TEST_F(ScriptsReportTest, RowsForKeysThatRanAndTheLinesPerTick) {
  Key(7, "tick|game|void OnTick(float  int)|OnTick", 120, 2400, 2400);
  Key(300, "tick|game|void OnOuter()|OnOuter", 60, 3000, 1200);
  Key(301, "tick|game|void OnUpdate()|OnUpdate", 60, 1800, 1800);
  Key(900, "tick|game|void OnIdle()|?", 0, 0, 0);
  // The four numbers are acquires, their ticks, releases and their ticks. Over 60 game ticks, 240
  // acquires are 4.0 each, and 480,000 counter ticks are 0.48 ms, or 0.0080 ms each.
  now_.locks = {240, 480'000, 240, 120'000};
  ScriptsWindow w = Window(3, 3.25, 60, "j4");
  EXPECT_EQ(w.rows,
            "3,3.250,j4,120,2400.0,2400.0,tick|game|void OnTick(float  int)|OnTick\n"
            "3,3.250,j4,60,3000.0,1200.0,tick|game|void OnOuter()|OnOuter\n"
            "3,3.250,j4,60,1800.0,1800.0,tick|game|void OnUpdate()|OnUpdate\n");
  EXPECT_EQ(w.topLine,
            "  scripts excl ms/tick: tick|game|void OnTick(float  int)|OnTick 0.040 (2.0/t) |"
            " tick|game|void OnUpdate()|OnUpdate 0.030 (1.0/t) | tick|game|void OnOuter()|OnOuter 0.020 (1.0/t) |");
  EXPECT_EQ(w.lockLine, "  AngelScript RW lock per tick: 4.0 shared acquires (0.0080 ms), 4.0 releases (0.0020 ms)");

  // The next window: differences only; keys that did not run have no row.
  Key(300, "", 61, 3050, 1220);
  Key(900, "", 6, 60, 60);
  // A key that first appears in this window has no earlier totals, so its full counts are the
  // difference: 2 calls and 500 microseconds. OnOuter by contrast goes from 60 to 61 calls and
  // from 3000 to 3050 microseconds, which gives 1 and 50.
  now_.keys.push_back({1500, "tick+w|game|void OnTick(float  int)|OnTick", {2, 500'000, 500'000}});
  now_.locks = {250, 500'000, 250, 125'000};
  // Dividing by the tick count is impossible at zero, so 60 takes its place: 500 microseconds
  // become 0.008 ms, and the 10 new acquires print as 0.2.
  w = Window(4, 4.25, 0);  // no ticks counted: per = 1 s x 60
  EXPECT_EQ(w.rows,
            "4,4.250,base,1,50.0,20.0,tick|game|void OnOuter()|OnOuter\n"
            "4,4.250,base,6,60.0,60.0,tick|game|void OnIdle()|?\n"
            "4,4.250,base,2,500.0,500.0,tick+w|game|void OnTick(float  int)|OnTick\n");
  EXPECT_EQ(w.topLine,
            "  scripts excl ms/tick: tick+w|game|void OnTick(float  int)|OnTick 0.008 (0.0/t) |"
            " tick|game|void OnIdle()|? 0.001 (0.1/t) | tick|game|void OnOuter()|OnOuter 0.000 (0.0/t) |");
  EXPECT_EQ(w.lockLine, "  AngelScript RW lock per tick: 0.2 shared acquires (0.0003 ms), 0.2 releases (0.0001 ms)");

  // Nothing has changed since the last window, so there are no rows, but both summary lines are
  // still written, with an empty list and zeros.
  w = Window(5, 5.25, 60);
  EXPECT_EQ(w.rows, "");
  EXPECT_EQ(w.topLine, "  scripts excl ms/tick:");
  EXPECT_EQ(w.lockLine, "  AngelScript RW lock per tick: 0.0 shared acquires (0.0000 ms), 0.0 releases (0.0000 ms)");
}

TEST_F(ScriptsReportTest, TheLineNamesEightKeysLargestExclusiveFirstTiesInTableOrder) {
  // Key 9 gets 50 microseconds, the same as key 5, to force a tie; the lower index has to come
  // first. With ten keys and room for eight, the two smallest, k1 with 10 and k0 with 0, drop out.
  for (uint32_t i = 0; i < 10; ++i) Key(i, "k" + std::to_string(i), 1, 100, i == 9 ? 50 : i * 10);
  const ScriptsWindow w = Window(1, 1.0, 1);
  EXPECT_EQ(w.topLine,
            "  scripts excl ms/tick: k8 0.080 (1.0/t) | k7 0.070 (1.0/t) | k6 0.060 (1.0/t) | k5 0.050 (1.0/t) |"
            " k9 0.050 (1.0/t) | k4 0.040 (1.0/t) | k3 0.030 (1.0/t) | k2 0.020 (1.0/t) |");
}

TEST(ScriptsSnapshot, TakesUsedEntriesInTableOrderAndTheLockCounters) {
  auto table = std::make_unique<ScriptKeyTable>();
  ScriptLockCounters locks;
  const std::string a = "tick|a|b|?", b = "tick+w|a|b|p";
  const uint32_t ia = table->Find(a.data(), a.size()), ib = table->Find(b.data(), b.size());
  table->Count(ia, 30, 10);
  table->Count(ib, 5, 0);
  // Picks an entry that neither real key landed on, as their places depend on the hash. Setting
  // only its hash imitates a thread halfway through claiming it, and the snapshot must skip such
  // an entry because its text cannot be relied on yet.
  uint32_t claimed = 1234;
  while (claimed == ia || claimed == ib) ++claimed;
  table->Entry(claimed).hash = 77;  // claimed, its text not yet published
  // Each Add counts one event and adds its ticks: a single call with 9 gives 1 acquire and 9
  // ticks, and two calls with 4 give 2 releases and 8 ticks.
  locks.acquires.Add(9);
  locks.releases.Add(4);
  locks.releases.Add(4);
  const ScriptsSnapshot snapshot = SnapshotScripts(*table, locks);
  ASSERT_EQ(snapshot.keys.size(), 2u);
  // The snapshot follows the table's order, not the order of insertion, so which of the two keys
  // comes first depends on where their hashes put them.
  const ScriptKeySnapshot& first = snapshot.keys[ia < ib ? 0 : 1];
  EXPECT_EQ(first.index, ia);
  EXPECT_EQ(first.key, a);
  EXPECT_EQ(first.counts.calls, 1u);
  EXPECT_EQ(first.counts.totalTicks, 30u);
  EXPECT_EQ(first.counts.exclusiveTicks, 20u);
  EXPECT_LT(snapshot.keys[0].index, snapshot.keys[1].index);
  EXPECT_EQ(snapshot.locks.acquires, 1u);
  EXPECT_EQ(snapshot.locks.acquireTicks, 9u);
  EXPECT_EQ(snapshot.locks.releases, 2u);
  EXPECT_EQ(snapshot.locks.releaseTicks, 8u);
}

}  // namespace
}  // namespace tamrisk
