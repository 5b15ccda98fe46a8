// The build check on the stand-in game's executable and on copies of it changed
// on disk: one byte at a site, another mod's jump over a site that a feature
// chains and one it refuses, a renamed type descriptor; the tool's exit codes
// and JSON; and the plugin inside the game saying the same of the same file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "host/image_file.h"
#include "tests/e2e/game_folder.h"
#include "tests/support/start_process.h"
#include "tests/support/win_files.h"
#include "tools/check/build_check.h"

namespace tamrisk::check {
namespace {
using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::FromBuildPath;
using testing::GameFolder;

using Bytes = std::vector<uint8_t>;

const Bytes& Standin() {
  static const Bytes bytes = [] {
    const std::string file = testing::ReadFileBytes(FromBuildPath(TAMRISK_STANDIN_EXE));
    return Bytes(file.begin(), file.end());
  }();
  return bytes;
}

// Where an RVA's byte lies in the file, from the section table.
size_t FileOffset(const Bytes& file, uint32_t rva) {
  uint32_t nt, at;
  uint16_t sections, optionalSize;
  std::memcpy(&nt, &file[0x3C], 4);
  std::memcpy(&sections, &file[nt + 6], 2);
  std::memcpy(&optionalSize, &file[nt + 20], 2);
  at = nt + 24 + optionalSize;
  for (uint16_t i = 0; i < sections; ++i, at += 40) {
    uint32_t virtualSize, virtualAddress, rawSize, rawOffset;
    std::memcpy(&virtualSize, &file[at + 8], 4);
    std::memcpy(&virtualAddress, &file[at + 12], 4);
    std::memcpy(&rawSize, &file[at + 16], 4);
    std::memcpy(&rawOffset, &file[at + 20], 4);
    if (rva >= virtualAddress && rva - virtualAddress < rawSize) return rawOffset + (rva - virtualAddress);
  }
  ADD_FAILURE() << "RVA " << std::hex << rva << " is not in the file";
  return 0;
}

Bytes WithByte(Bytes file, uint32_t rva, uint8_t value) {
  file[FileOffset(file, rva)] = value;
  return file;
}

// Another mod's inline hook: a 5-byte relative jump over the function's start.
Bytes WithForeignJump(Bytes file, uint32_t rva) {
  const uint8_t jump[5] = {0xE9, 0x10, 0x32, 0x54, 0x06};
  std::memcpy(&file[FileOffset(file, rva)], jump, 5);
  return file;
}

BuildReport Check(const Bytes& file) {
  std::string reason;
  const std::optional<MappedImage> image = MapImageFile(file, reason);
  if (!image) ADD_FAILURE() << reason;
  return image ? CheckBuild(*image) : BuildReport{};
}

const FeatureResult& Feature(const BuildReport& report, const std::string& name) {
  for (const FeatureResult& feature : report.features)
    if (feature.feature->feature == name) return feature;
  throw std::runtime_error("no feature " + name);
}

const RuleResult& RuleNamed(const FeatureResult& feature, const std::string& what) {
  for (const RuleResult& rule : feature.rules)
    if (rule.what == what) return rule;
  throw std::runtime_error("no check " + what);
}

std::string HexByte(int value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

TEST(StandinExecutable, PassesEveryCheckOfEveryFeature) {
  const BuildReport report = Check(Standin());
  EXPECT_TRUE(report.supported);
  EXPECT_EQ(report.verdictLine, "Game build: GOG 57301760292462330 (the engine loop matches)");
  EXPECT_TRUE(report.warnings.empty());
  for (const FeatureResult& feature : report.features) {
    EXPECT_EQ(feature.state, "on") << feature.feature->feature;
    for (const RuleResult& rule : feature.rules)
      EXPECT_TRUE(rule.ok) << feature.feature->feature << ": " << rule.what << ": " << rule.result;
  }
  for (const ClassResult& entry : report.classes) EXPECT_TRUE(entry.found) << entry.name;
  EXPECT_GT(report.vtables, 50u);
}

// Each site's last fixed byte changed: every check reading that site names the
// byte, its feature goes off (or loses what depends on it), and nothing else moves.
TEST(PatchedCopies, OneChangedByteAtASiteTurnsOffOnlyWhatChecksIt) {
  std::set<uint32_t> done;
  for (const FeatureChecks& owner : PluginFeatureChecks()) {
    for (const Rule& changed : owner.rules) {
      if (changed.kind != RuleKind::kCode || !done.insert(changed.site->rva).second) continue;
      const CodePattern& pattern = changed.site->pattern;
      size_t at = pattern.size() - 1;
      while (pattern[at] < 0) --at;
      const int expected = pattern[at];
      const int found = expected ^ 0x5A;
      SCOPED_TRACE(std::string(owner.feature) + " at +" + std::to_string(at));
      const BuildReport report = Check(WithByte(Standin(), changed.site->rva + at, static_cast<uint8_t>(found)));
      const bool buildCheck = &owner == &PluginFeatureChecks().front();
      EXPECT_EQ(report.supported, !buildCheck);
      if (buildCheck) {
        EXPECT_THAT(report.verdictLine, StartsWith("Not the supported game build"));
        continue;
      }
      for (const FeatureResult& feature : report.features) {
        bool reads = false, required = false;
        for (const RuleResult& rule : feature.rules) {
          const bool here = rule.kind == "code" && rule.rva == changed.site->rva;
          if (here) {
            EXPECT_EQ(rule.result, "mismatch at +" + std::to_string(at) + ": expected " + HexByte(expected) +
                                       ", found " + HexByte(found));
            reads = true;
            required = required || rule.rule->degrades == nullptr;
          } else {
            EXPECT_TRUE(rule.ok) << feature.feature->feature << ": " << rule.what << ": " << rule.result;
          }
        }
        if (!reads) {
          EXPECT_EQ(feature.state, "on") << feature.feature->feature;
        } else if (required) {
          EXPECT_THAT(feature.state, StartsWith("off: ")) << feature.feature->feature;
        } else {
          EXPECT_THAT(feature.state, StartsWith("on, but ")) << feature.feature->feature;
        }
      }
    }
  }
  EXPECT_GT(done.size(), 30u);  // the table was walked: every feature with code has sites
}

TEST(PatchedCopies, AnotherModsJumpIsChainedOrRefusedAsEachFeatureDoes) {
  {
    SCOPED_TRACE("over cScene::RenderAll, which the render thread hooks on top of");
    const BuildReport report = Check(WithForeignJump(Standin(), 0x424B20));
    const FeatureResult& render = Feature(report, "render thread");
    EXPECT_EQ(RuleNamed(render, "cScene::RenderAll").result, "already hooked by another mod (chained)");
    EXPECT_EQ(render.state, "on (hooks on top of another mod)");
  }
  {
    SCOPED_TRACE("over WantUpdate: the build is still recognised, lock-step chains");
    const BuildReport report = Check(WithForeignJump(Standin(), 0x555600));
    EXPECT_TRUE(report.supported);
    EXPECT_EQ(Feature(report, "lock-step").state, "on (hooks on top of another mod)");
  }
  {
    SCOPED_TRACE("over BeginZone, which the zone profiler refuses to share");
    const BuildReport report = Check(WithForeignJump(Standin(), 0x309A40));
    const FeatureResult& zones = Feature(report, "zone profiler");
    EXPECT_EQ(RuleNamed(zones, "BeginZone").result, "already hooked by another mod");
    EXPECT_EQ(zones.state, "off: BeginZone: already hooked by another mod");
  }
  {
    SCOPED_TRACE("a jump over WantUpdate's later bytes as well is no longer chainable");
    Bytes file = WithForeignJump(Standin(), 0x555600);
    file[FileOffset(file, 0x555600 + 7)] ^= 0xFF;
    const BuildReport report = Check(file);
    EXPECT_FALSE(report.supported);
    EXPECT_THAT(RuleNamed(report.features.front(), "logic timer WantUpdate").result, StartsWith("mismatch at +7: "));
  }
}

TEST(PatchedCopies, ARenamedTypeDescriptorHidesItsClass) {
  Bytes file = Standin();
  const std::string stored = ".?AVcLowLevelGraphicsSDL@hpl@@";
  const auto found = std::search(file.begin(), file.end(), stored.begin(), stored.end());
  ASSERT_NE(found, file.end());
  found[17] = 'X';  // ...GraphicsXDL
  const BuildReport report = Check(file);
  EXPECT_TRUE(report.supported);
  EXPECT_EQ(Feature(report, "render thread").state,
            "off: hpl::cLowLevelGraphicsSDL: missing from the type information");
  for (const ClassResult& entry : report.classes)
    EXPECT_EQ(entry.found, entry.name != "hpl::cLowLevelGraphicsSDL") << entry.name;
}

// tamrisk-check.exe with the arguments; stdout and stderr together.
testing::ProcessRun RunTool(const std::wstring& folder, const std::wstring& arguments) {
  testing::ProcessRun run = testing::RunCapturingOutput(
      L"\"" + FromBuildPath(TAMRISK_CHECK_EXE) + L"\" " + arguments, folder, folder + L"\\tool-output.txt", 60000);
  EXPECT_EQ(run.startError, 0u) << "cannot start tamrisk-check";
  // The console's text mode ends lines with CR LF.
  std::erase(run.output, '\r');
  return run;
}

void WriteCopy(const GameFolder& folder, const std::wstring& name, const Bytes& bytes) {
  ASSERT_TRUE(testing::WriteFileBytes(folder.File(name), std::string(bytes.begin(), bytes.end())));
}

TEST(ToolOnDisk, ExitCodesAndJsonTellTheBuildFromTheFile) {
  GameFolder folder(L"check");
  WriteCopy(folder, L"supported.exe", Standin());
  WriteCopy(folder, L"other-build.exe", WithByte(Standin(), 0x555614, 0x90));
  WriteCopy(folder, L"zones-hooked.exe", WithForeignJump(Standin(), 0x309A40));
  WriteCopy(folder, L"cut.exe", Bytes(Standin().begin(), Standin().begin() + 40));
  WriteCopy(folder, L"empty.exe", {});

  testing::ProcessRun run = RunTool(folder.Path(), L"supported.exe");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_THAT(run.output, HasSubstr("\nGame build: GOG 57301760292462330 (the engine loop matches)\n"));
  EXPECT_THAT(run.output, HasSubstr("\nzone profiler ([Probe] Zones): on\n"));

  run = RunTool(folder.Path(), L"other-build.exe");
  EXPECT_EQ(run.exitCode, 1u);
  EXPECT_THAT(run.output, HasSubstr("\nNot the supported game build (GOG 57301760292462330): logic timer WantUpdate "
                                    "signature mismatch at RVA 0x555600. No hooks installed; the game runs unmodified\n"));
  EXPECT_THAT(run.output, HasSubstr("mismatch at +20: expected 8B, found 90"));

  run = RunTool(folder.Path(), L"--json zones-hooked.exe");
  EXPECT_EQ(run.exitCode, 0u);
  EXPECT_THAT(run.output, HasSubstr("\"supported\":true"));
  EXPECT_THAT(run.output, HasSubstr("{\"feature\":\"zone profiler\",\"needs\":\"[Probe] Zones\",\"on\":false,"
                                    "\"state\":\"off: BeginZone: already hooked by another mod\""));

  run = RunTool(folder.Path(), L"cut.exe");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(run.output, "cut.exe: not a PE32+ image: too short for a DOS header (40 bytes)\n");
  run = RunTool(folder.Path(), L"--json empty.exe");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(run.output, "{\"file\":\"empty.exe\",\"error\":\"empty file\"}\nempty.exe: not a PE32+ image: empty file\n");
  run = RunTool(folder.Path(), L"missing.exe");
  EXPECT_EQ(run.exitCode, 2u);
  EXPECT_EQ(run.output, "missing.exe: not a PE32+ image: cannot open the file\n");
}

// The header line and the verdict, as the tool prints them and as the plugin
// logs them inside the game, for the supported build and for another one.
TEST(ToolAndPlugin, SayTheSameOfTheSameExecutable) {
  struct Case {
    const char* name;
    Bytes exe;
  };
  const Case cases[] = {{"supported build", Standin()}, {"another build", WithByte(Standin(), 0x39CCF5, 0x90)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder game;
    game.InstallGame();
    game.InstallPlugin();
    WriteCopy(game, L"amnesiathebunker.exe", c.exe);
    const testing::GameRun run = game.Run(L"--seconds 1");
    EXPECT_EQ(run.exitCode, 0u) << run.output;
    const std::vector<std::string> log = game.LogMessages();
    const std::string hostPe = testing::FindLine(log, "[INFO] Host PE: ");
    ASSERT_FALSE(hostPe.empty()) << testing::JoinLines(log);

    const testing::ProcessRun tool = RunTool(game.Path(), L"amnesiathebunker.exe");
    const size_t lineEnd = tool.output.find('\n');
    std::vector<std::string> lines;
    for (size_t start = lineEnd + 1, end; (end = tool.output.find('\n', start)) != std::string::npos && lines.size() < 2;
         start = end + 1)
      lines.push_back(tool.output.substr(start, end - start));
    ASSERT_EQ(lines.size(), 2u) << tool.output;
    EXPECT_EQ("[INFO] " + lines[0], hostPe);
    EXPECT_TRUE(testing::HasLine(log, (tool.exitCode == 0 ? "[INFO] " : "[ERROR] ") + lines[1]))
        << lines[1] << "\n" << testing::JoinLines(log);
  }
}

}  // namespace
}  // namespace tamrisk::check
