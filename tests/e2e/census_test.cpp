// The virtual-call census inside the stand-in game: its install line against
// the game's own type information and imports, the entity's slots left alone
// on its primary vtable only, each phase's calls counted where the game made
// them, callers recorded only where they should be, GLEW's variables however
// the game initialises GLEW, and the features installed after the census
// still finding the classes they check.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "host/imports.h"
#include "host/rtti_catalogue.h"
#include "tests/e2e/in_game_test.h"
#include "tests/e2e/report_reading.h"
#include "tests/host/pe_file_layout.h"

namespace tamrisk::testing {
namespace {

constexpr std::uint64_t kGameImageBase = 0x140000000;

// The stand-in's runtime classes, which the default exclusions leave alone.
const std::set<std::string> kExcludedByDefault = {
    "type_info",
    "std::exception",
    "std::bad_alloc",
    "std::runtime_error",
    "?$_Ref_count_obj2@VcLuxMap@@@std@@",
    "?$cSTLIterator@PEAVcLuxMap@@V?$vector@PEAVcLuxMap@@V?$allocator@PEAVcLuxMap@@@std@@@std@@@hpl@@",
    "Concurrency::invalid_operation",
    "Concurrency::scheduler_resource_allocation_error",
};

const char* const kPhases[] = {"outside", "engine", "tick", "variable", "draw", "render", "callback", "present"};

struct InstallCounts {
  unsigned vtables = 0, excluded = 0, patched = 0, left = 0, failed = 0, imports = 0, glew = 0, glewSet = 0;
};

bool ParseInstallLine(const std::string& line, InstallCounts& c) {
  unsigned thread = 0;
  return std::sscanf(line.c_str(),
                     "[INFO] Census installed: %u vtables (%u excluded), %u slots patched, %u left for the Rilmont, "
                     "%u failed; %u GL/SDL imports, %u GLEW pointers (%u set already); main thread %u",
                     &c.vtables, &c.excluded, &c.patched, &c.left, &c.failed, &c.imports, &c.glew, &c.glewSet,
                     &thread) == 9;
}

// What the census should find in the game's file: its catalogue and imports.
struct GameFile {
  HostImage image;
  std::vector<std::uint8_t> bytes;
  VtableCatalogue catalogue;
  std::vector<ImportSlot> imports;
};

class CensusInGame : public InGameTest {
 protected:
  void Run(const std::string& ini, const std::wstring& arguments) {
    RunGame("[Probe]\r\nReportIntervalSeconds=1\r\n" + ini,
            L"--startup-ms 700 --linger-ms 1300 " + arguments);
    slots_ = ReadCsv(L"Tamrisk.census.slots.csv");
    counts_ = ReadCsv(L"Tamrisk.census.csv");
    callers_ = ReadCsv(L"Tamrisk.census.callers.csv");
  }

  CsvTable ReadCsv(const std::wstring& name) const {
    return game_.Exists(name) ? ParseCsv(game_.ReadFile(name)) : CsvTable{};
  }

  std::string InstallLine() const { return FindLine(log_, "[INFO] Census installed: "); }

  // Slot number of a vtable slot (class, sub-object offset, index) in the slots file; -1 when not counted.
  long long VcallSlot(const std::string& name, int offset, int index) const {
    for (size_t row = 0; row < slots_.rows.size(); ++row)
      if (slots_.Text(row, "kind") == "vcall" && slots_.Text(row, "name") == name &&
          slots_.Number(row, "offset") == offset && slots_.Number(row, "index") == index)
        return static_cast<long long>(slots_.Number(row, "slot"));
    return -1;
  }

  std::map<std::string, std::string> KindOfSlot() const {
    std::map<std::string, std::string> kinds;
    for (size_t row = 0; row < slots_.rows.size(); ++row) kinds[slots_.Text(row, "slot")] = slots_.Text(row, "kind");
    return kinds;
  }

  // A slot's counts over every window: "m_tick", "o_render", ...
  std::map<std::string, double> SlotSums(long long slot) const {
    std::map<std::string, double> sums;
    for (size_t row = 0; row < counts_.rows.size(); ++row) {
      if (counts_.Number(row, "slot") != slot) continue;
      for (const char* phase : kPhases) {
        sums[std::string("m_") + phase] += counts_.Number(row, std::string("m_") + phase);
        sums[std::string("o_") + phase] += counts_.Number(row, std::string("o_") + phase);
      }
    }
    return sums;
  }

  static double Total(const std::map<std::string, double>& sums) {
    double total = 0;
    for (const auto& [column, value] : sums) total += value;
    return total;
  }

  GameFile ReadGameFile() const {
    GameFile file;
    const std::string raw = game_.ReadFile(L"amnesiathebunker.exe");
    const auto laidOut = test_images::LayOutFileImage(std::vector<std::uint8_t>(raw.begin(), raw.end()));
    EXPECT_TRUE(laidOut.has_value());
    if (!laidOut) return file;
    file.bytes = *laidOut;
    EXPECT_TRUE(ParseImageBytes(file.bytes.data(), file.bytes.size(), kGameImageBase, file.image));
    file.catalogue = BuildVtableCatalogue(file.image);
    file.imports = ListImports(file.image);
    return file;
  }

  CsvTable slots_, counts_, callers_;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// One run with every kind of call: the install line against the file, the
// entity's slots, each phase's calls, the callers, GLEW initialised before the
// plugin and again after it, and the frame trace's wrapper of the present.
TEST_F(CensusInGame, CountsEveryPhasesCallsWhereTheGameMadeThem) {
  Run("FrameTrace=1\r\n[Census]\r\nEnabled=1\r\n", L"--window 1 --frames 90 --vcalls 3 --glew-init twice");
  const GameFile file = ReadGameFile();
  ASSERT_FALSE(file.catalogue.empty());

  // The install line: every record of the game's catalogue, the runtime's
  // classes excluded, the three slots of each entity's primary vtable left.
  InstallCounts c;
  ASSERT_TRUE(ParseInstallLine(InstallLine(), c)) << Log();
  unsigned excluded = 0, entities = 0, countable = 0;
  std::set<std::string> excludedSeen;
  for (const VtableRecord& record : file.catalogue) {
    if (kExcludedByDefault.count(record.className)) {
      ++excluded;
      excludedSeen.insert(record.className);
      continue;
    }
    countable += record.slotCount;
    if (record.offset == 0 && IsOrDerivesFrom(record, "iLuxEntity")) ++entities;
  }
  EXPECT_EQ(excludedSeen, kExcludedByDefault) << "the game's file has every runtime class";
  EXPECT_EQ(entities, 3u) << "iLuxEntity, iLuxProp and cLuxProp_Lamp";
  unsigned glImports = 0;
  for (const ImportSlot& import : file.imports) {
    const std::string module = Lower(import.module);
    if (module == "opengl32.dll" || (module == "sdl2.dll" && import.function.rfind("SDL_GL_", 0) == 0)) ++glImports;
  }
  EXPECT_EQ(c.vtables, file.catalogue.size());
  EXPECT_EQ(c.excluded, excluded);
  EXPECT_EQ(c.left, 3 * entities);
  EXPECT_EQ(c.patched, countable - 3 * entities);
  EXPECT_EQ(c.failed, 0u);
  EXPECT_EQ(c.imports, glImports);
  EXPECT_EQ(c.glew, 5u);
  EXPECT_EQ(c.glewSet, 5u) << "glewInit ran before the plugin loaded";

  // The slots file: no excluded class; the lamp's slots 21, 32 and 46 only
  // through its second vtable; every GLEW variable.
  ASSERT_FALSE(slots_.rows.empty()) << Log();
  std::set<std::string> glewNames;
  for (size_t row = 0; row < slots_.rows.size(); ++row) {
    EXPECT_EQ(kExcludedByDefault.count(slots_.Text(row, "name")), 0u) << slots_.Text(row, "name");
    if (slots_.Text(row, "kind") == "glew") glewNames.insert(slots_.Text(row, "name"));
  }
  EXPECT_EQ(glewNames, (std::set<std::string>{"__glewGenBuffers", "__glewBindBuffer", "__glewUseProgram",
                                              "__glewActiveTexture", "__wglewSwapIntervalEXT"}));
  EXPECT_GE(VcallSlot("stdio_filebuf", 0, 6), 0) << "only starts like a runtime class";
  for (int index : {21, 32, 46}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(VcallSlot("cLuxProp_Lamp", 0, index), -1);
    EXPECT_EQ(VcallSlot("iLuxEntity", 0, index), -1);
    EXPECT_GE(VcallSlot("cLuxProp_Lamp", 0x58, index), 0);
  }
  EXPECT_GE(VcallSlot("cLuxProp_Lamp", 0, 20), 0);

  // Each call point's slot: all its calls in its phase and thread kind, as
  // many as reached the game's function (frames x calls per frame for the
  // ones made once a frame).
  const double frames = Field("frames");
  ASSERT_EQ(frames, 90);
  EXPECT_EQ(Field("vcalls_render"), 3 * frames);
  const struct {
    const char* name;
    int offset, index;
    const char* column;
    const char* key;
  } points[] = {
      {"hpl::cLowLevelSystemSDL", 0, 7, "m_outside", "vcalls_outside"},
      {"hpl::cResources", 0, 9, "m_engine", "vcalls_engine"},
      {"cLuxMapHandler", 0, 11, "m_tick", "vcalls_tick"},
      {"hpl::cSoundHandler", 0, 3, "m_variable", "vcalls_variable"},
      {"cLuxEffectHandler", 0, 6, "m_draw", "vcalls_draw"},
      {"hpl::cRendererDeferred", 0, 30, "m_render", "vcalls_render"},
      {"hpl::cPostEffectComposite", 0, 4, "m_callback", "vcalls_callback"},
      {"hpl::cFrameBufferGL", 0, 2, "m_present", "vcalls_present"},
      {"hpl::cAINodeContainer", 0, 8, "o_tick", "vcalls_worker_tick"},
      {"hpl::cWorld", 0, 14, "o_render", "vcalls_worker_render"},
      {"cLuxProp_Lamp", 0x58, 21, "m_tick", "lamp_collide_21"},
      {"cLuxProp_Lamp", 0x58, 32, "m_tick", "lamp_collide_32"},
      {"cLuxProp_Lamp", 0x58, 46, "m_tick", "lamp_collide_46"},
  };
  for (const auto& p : points) {
    SCOPED_TRACE(::testing::Message() << p.name << " +" << p.offset << " slot " << p.index);
    const long long slot = VcallSlot(p.name, p.offset, p.index);
    ASSERT_GE(slot, 0);
    const std::map<std::string, double> sums = SlotSums(slot);
    EXPECT_GT(Field(p.key), 0);
    EXPECT_EQ(sums.at(p.column), Field(p.key));
    EXPECT_EQ(Total(sums), Field(p.key)) << "no call in another phase or thread kind";
  }
  for (size_t row = 0; row < counts_.rows.size(); ++row) {
    double any = 0;
    for (size_t column = 3; column < counts_.columns.size(); ++column) any += counts_.Number(row, counts_.columns[column]);
    EXPECT_GT(any, 0) << "a row only for a slot with calls in the window";
  }

  // GLEW: every variable called once a frame in RenderAll and once on the
  // worker; glewInit at the loop's start went through the census, which
  // patched the variables it filled again.
  for (size_t row = 0; row < slots_.rows.size(); ++row) {
    if (slots_.Text(row, "kind") != "glew") continue;
    SCOPED_TRACE(slots_.Text(row, "name"));
    const std::map<std::string, double> sums = SlotSums(static_cast<long long>(slots_.Number(row, "slot")));
    EXPECT_EQ(sums.at("m_render"), frames);
    EXPECT_EQ(sums.at("o_render"), frames);
  }
  EXPECT_NE(Log().find(" | GLEW pointers 10/5 patched, glewInit calls 1, caller overflow 0"), std::string::npos)
      << Log();

  // Callers: none for imports the main thread calls in render, callback or
  // present; the tick's SDL call on both threads; GLEW's on the worker.
  const std::map<std::string, std::string> kinds = KindOfSlot();
  std::set<std::string> seen;
  for (size_t row = 0; row < callers_.rows.size(); ++row) {
    const std::string kind = kinds.count(callers_.Text(row, "slot")) ? kinds.at(callers_.Text(row, "slot")) : "?";
    const std::string phase = callers_.Text(row, "phase"), thread = callers_.Text(row, "thread");
    if (kind == "vcall") continue;
    if (thread == "main") {
      EXPECT_TRUE(phase != "render" && phase != "callback" && phase != "present") << callers_.Text(row, "name") << " " << phase;
    }
    seen.insert(callers_.Text(row, "name") + "|" + phase + "|" + thread + "|" + callers_.Text(row, "module"));
  }
  EXPECT_TRUE(seen.count("SDL_GL_GetCurrentContext|tick|main|amnesiathebunker.exe")) << Log();
  EXPECT_TRUE(seen.count("SDL_GL_GetCurrentContext|tick|other|amnesiathebunker.exe"));
  EXPECT_TRUE(seen.count("__glewUseProgram|render|other|amnesiathebunker.exe"));

  // The frame trace's wrapper of the present stays behind the census's thunk:
  // every frame still reaches SDL2.dll, and the census counts each present.
  EXPECT_EQ(Field("sdl_swaps"), frames);
  const auto swap = FindImport(file.imports, "sdl2.dll", "SDL_GL_SwapWindow");
  ASSERT_NE(swap, nullptr);
  for (size_t row = 0; row < slots_.rows.size(); ++row) {
    if (slots_.Text(row, "name") != "SDL_GL_SwapWindow") continue;
    EXPECT_EQ(SlotSums(static_cast<long long>(slots_.Number(row, "slot"))).at("m_present"), frames);
  }
  EXPECT_EQ(Field("vcall_wrong_objects"), 0);
  EXPECT_EQ(Field("glew_reached"), Field("glew_calls_render") + Field("glew_calls_worker"));
}

// The features installed after the census look at slots the census has
// taken: their catalogues and slot checks must see the game's functions, so
// the render thread with its guards and the character body still install.
// GLEW is initialised only once the loop starts: the census's wrapper of
// glewInit patches the variables then.
TEST_F(CensusInGame, LaterFeaturesStillInstallAndGlewInitAfterThePluginIsWrapped) {
  Run("CharBody=1\r\n[Census]\r\nEnabled=1\r\n[RenderThread]\r\nEnabled=1\r\n",
      L"--window 1 --frames 90 --vcalls 2 --glew-init after");
  InstallCounts c;
  ASSERT_TRUE(ParseInstallLine(InstallLine(), c)) << Log();
  EXPECT_EQ(c.failed, 0u);
  EXPECT_EQ(c.glewSet, 0u) << "nothing to patch before glewInit";
  EXPECT_TRUE(HasLine(log_, "[WARN] Render thread with the census: the census counts render-thread calls as other-thread "
                            "calls"));
  EXPECT_TRUE(HasLine(log_, "[INFO] Render thread: RenderAll original, updater dispatch original; guards on 56 of 66 "
                            "cLowLevelGraphicsSDL slots; spin 50 us main, 50 us render thread; affinity free"))
      << Log();
  EXPECT_TRUE(HasLine(log_, "[INFO] Render thread installed: the GL context and the render calls move to it once play "
                            "needs no main-thread GL (serial handoff, split plan phase 2)"));
  EXPECT_TRUE(HasLine(log_, "[INFO] Character body: the player's body logged per tick (charbody.csv)")) << Log();
  EXPECT_EQ(CountContaining(log_, "Render thread disabled"), 0u);
  EXPECT_EQ(CountContaining(log_, "Character body hook not installed"), 0u);
  EXPECT_NE(Log().find(" | GLEW pointers 5/5 patched, glewInit calls 1, caller overflow 0"), std::string::npos)
      << Log();
  EXPECT_GT(Field("body_steps"), 0);
  EXPECT_EQ(Field("bad_arguments"), 0);
  EXPECT_EQ(Field("wrong_context_gl"), 0);
}

// GLEW initialised before the plugin only: the census patches the variables
// at installation and never sees a glewInit call.
TEST_F(CensusInGame, GlewInitBeforeThePluginIsPatchedAtInstallation) {
  Run("[Census]\r\nEnabled=1\r\n", L"--frames 20 --glew-init before");
  InstallCounts c;
  ASSERT_TRUE(ParseInstallLine(InstallLine(), c)) << Log();
  EXPECT_EQ(c.glew, 5u);
  EXPECT_EQ(c.glewSet, 5u);
  EXPECT_NE(Log().find(" | GLEW pointers 5/5 patched, glewInit calls 0, caller overflow 0"), std::string::npos)
      << Log();
  EXPECT_EQ(Field("glew_calls_render"), 5 * Field("frames"));
}

}  // namespace
}  // namespace tamrisk::testing
