// The build check on files that are not what they claim: each is refused with
// a reason a user can act on, or mapped as far as it goes with a warning, and
// nothing is read outside the file (AddressSanitizer in the native build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "host/image_file.h"
#include "tests/host/rtti_builder.h"
#include "tools/check/build_check.h"

namespace tamrisk::check {
namespace {

constexpr uint32_t kNt = test_images::ImageBuilder::kNtOffset;
constexpr uint32_t kOptional = kNt + 24;
constexpr uint32_t kSectionTable = kOptional + 240;

void Put16(std::vector<uint8_t>& file, size_t at, uint16_t value) { std::memcpy(&file.at(at + 1) - 1, &value, 2); }
void Put32(std::vector<uint8_t>& file, size_t at, uint32_t value) { std::memcpy(&file.at(at + 3) - 3, &value, 4); }

// A small PE32+ file whose raw data sits at the sections' RVAs: ".rdata" with
// two classes the features look up, then ".text".
std::vector<uint8_t> SmallImage() {
  test_images::RttiImageBuilder rtti(0x2000, 0x1000);
  rtti.AddClass(".?AVcLowLevelGraphicsSDL@hpl@@", {".?AViLowLevelGraphics@hpl@@"}, 66);
  rtti.AddClass(".?AVcScene@hpl@@", {}, 12);
  std::vector<uint8_t> file = rtti.Build();
  std::memcpy(&file[kOptional + 24], &test_images::kTestLoadAddress, 8);  // ImageBase
  return file;
}

struct BrokenFile {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* reason;   // refused with this reason; null when the file maps
  const char* warning;  // the start of one of the mapped file's warnings; null for none
};

TEST(BrokenFiles, AreRefusedWithTheirReasonOrMappedAsFarAsTheyGo) {
  const BrokenFile cases[] = {
      {"empty", [](auto& f) { f.clear(); }, "empty file", nullptr},
      {"ten bytes", [](auto& f) { f.resize(10); }, "too short for a DOS header (10 bytes)", nullptr},
      {"random bytes",
       [](auto& f) {
         std::mt19937 random(7);
         for (auto& b : f) b = static_cast<uint8_t>(random());
         f[0] = 'X';
       },
       "no MZ signature: not an executable", nullptr},
      {"NT header past the end", [](auto& f) { Put32(f, 0x3C, 0x7FFFFFF0); },
       "no PE signature at the NT header offset 0x7FFFFFF0", nullptr},
      {"32-bit image", [](auto& f) { Put16(f, kOptional, 0x10B); }, "a 32-bit (PE32) image, not PE32+", nullptr},
      {"cut in the optional header", [](auto& f) { f.resize(kOptional + 40); },
       "the optional header is cut off by the end of the file", nullptr},
      {"absurd image size", [](auto& f) { Put32(f, kOptional + 56, 0xFFFFFFFF); },
       "SizeOfImage 0xFFFFFFFF is not a size an image can have", nullptr},
      {"65535 sections", [](auto& f) { Put16(f, kNt + 6, 0xFFFF); }, nullptr,
       "the section table ends at the end of the file after"},
      {"section past the end of the file", [](auto& f) { Put32(f, kSectionTable + 20, 0x7FFF0000); }, nullptr,
       "section .text lies partly or wholly outside"},
      {"section past the image", [](auto& f) { Put32(f, kSectionTable + 12, 0x7FFF0000); }, nullptr,
       "section .text lies partly or wholly outside"},
      {"file cut inside a section", [](auto& f) { f.resize(f.size() - 100); }, nullptr,
       "section .rdata lies partly or wholly outside"},
  };
  for (const BrokenFile& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = SmallImage();
    c.damage(file);
    std::string reason;
    const std::optional<MappedImage> image = MapImageFile(file, reason);
    if (c.reason != nullptr) {
      EXPECT_FALSE(image.has_value());
      EXPECT_EQ(reason, c.reason);
      continue;
    }
    ASSERT_TRUE(image.has_value()) << reason;
    if (c.warning == nullptr) {
      EXPECT_TRUE(image->warnings.empty());
    } else {
      const auto& warnings = image->warnings;
      EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(),
                              [&](const std::string& warning) { return warning.rfind(c.warning, 0) == 0; }))
          << (warnings.empty() ? "no warning" : warnings.front());
    }
    // Whatever mapped is another build: none of the engine loop's code is there.
    const BuildReport report = CheckBuild(*image);
    EXPECT_FALSE(report.supported);
    EXPECT_EQ(report.verdictLine,
              "Not the supported game build (GOG 57301760292462330): logic timer WantUpdate signature mismatch at RVA "
              "0x555600. No hooks installed; the game runs unmodified");
  }
}

TEST(BrokenFiles, AnIntactSmallImageShowsItsClassesAndItsHeaderLine) {
  std::string reason;
  const std::optional<MappedImage> image = MapImageFile(SmallImage(), reason);
  ASSERT_TRUE(image.has_value()) << reason;
  EXPECT_TRUE(image->warnings.empty());
  const BuildReport report = CheckBuild(*image);
  EXPECT_EQ(report.hostPeLine.rfind("Host PE: machine=0x8664 timestamp=0x00000000 imageSize=0x", 0), 0u);
  EXPECT_EQ(report.vtables, 2u);
  bool graphics = false, gui = false;
  for (const ClassResult& entry : report.classes) {
    if (entry.name == "hpl::cLowLevelGraphicsSDL") {
      graphics = true;
      EXPECT_TRUE(entry.found);
      EXPECT_GE(entry.slots, 66u);
      EXPECT_EQ(entry.bases, std::vector<std::string>{"hpl::iLowLevelGraphics"});
    }
    if (entry.name == "hpl::cGui") {
      gui = true;
      EXPECT_FALSE(entry.found);
    }
  }
  EXPECT_TRUE(graphics && gui);
  // Refused builds install nothing, whatever their sites say.
  for (size_t i = 1; i < report.features.size(); ++i) EXPECT_FALSE(report.features[i].on);
}

// Every code site of every feature written into a large image, then mutated at
// random: headers, section table, sites, and the file's length.
std::vector<uint8_t> SitesImage() {
  test_images::RttiImageBuilder rtti(0x2000, 0x1000);
  rtti.AddClass(".?AVcLowLevelGraphicsSDL@hpl@@", {".?AViLowLevelGraphics@hpl@@"}, 66);
  test_images::ImageBuilder& pe = rtti.pe();
  pe.AddSection(".code", 0x980000, test_images::kCodeSection);
  for (const FeatureChecks& feature : PluginFeatureChecks()) {
    for (const Rule& rule : feature.rules) {
      if (rule.kind != RuleKind::kCode) continue;
      for (size_t i = 0; i < rule.site->pattern.size(); ++i)
        pe.PutBytes(rule.site->rva + i, std::string(1, static_cast<char>(rule.site->pattern[i] & 0xFF)));
    }
  }
  for (const FeatureChecks& feature : PluginFeatureChecks()) {
    for (const Rule& rule : feature.rules) {
      if (rule.kind == RuleKind::kOperand)
        pe.Put32(rule.operand.operandRva, rule.operand.targetRva - rule.operand.nextRva);
    }
  }
  std::vector<uint8_t> file = rtti.Build();
  std::memcpy(&file[kOptional + 24], &test_images::kTestLoadAddress, 8);
  return file;
}

TEST(CheckFuzz, MutatedImagesNeverReadOutsideTheFile) {
  const std::vector<uint8_t> seed = SitesImage();
  {
    std::string reason;
    const std::optional<MappedImage> image = MapImageFile(seed, reason);
    ASSERT_TRUE(image.has_value()) << reason;
    EXPECT_TRUE(CheckBuild(*image).supported) << "the seed carries the engine loop's code";
  }
  // Image sizes that end inside a site: the checks must stop at the image's end.
  std::vector<uint32_t> siteRvas;
  for (const FeatureChecks& feature : PluginFeatureChecks())
    for (const Rule& rule : feature.rules)
      if (rule.kind == RuleKind::kCode) siteRvas.push_back(rule.site->rva);
  std::mt19937_64 random(20270105);
  for (int round = 0; round < 120; ++round) {
    std::vector<uint8_t> file = seed;
    const int mutations = 1 + static_cast<int>(random() % 8);
    for (int m = 0; m < mutations; ++m) {
      switch (random() % 5) {
        case 0: file[random() % 0x400] = static_cast<uint8_t>(random()); break;  // headers
        case 1: Put32(file, kSectionTable + 40 * (random() % 3) + 8 + 4 * (random() % 4), static_cast<uint32_t>(random()));
          break;
        case 2: file[random() % file.size()] = static_cast<uint8_t>(random()); break;
        case 3: file.resize(random() % file.size()); break;
        case 4: Put32(file, kOptional + 56, siteRvas[random() % siteRvas.size()] + random() % 40); break;
      }
      if (file.size() < kSectionTable + 120) file.resize(kSectionTable + 120);
    }
    std::string reason;
    const std::optional<MappedImage> image = MapImageFile(file, reason);
    if (!image) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    ASSERT_EQ(image->bytes.size(), image->sizeOfImage);
    const BuildReport report = CheckBuild(*image);
    EXPECT_FALSE(report.verdictLine.empty());
    for (const FeatureResult& feature : report.features) {
      for (const RuleResult& rule : feature.rules) {
        if (rule.kind == "code" && rule.ok) {
          EXPECT_LE(rule.rva + rule.rule->site->pattern.size(), image->sizeOfImage);
        }
      }
    }
  }
}

}  // namespace
}  // namespace tamrisk::check
