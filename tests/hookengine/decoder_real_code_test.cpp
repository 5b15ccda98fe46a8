// Our decoder against Zydis on every instruction of real compiler output:
// the functions listed in the .pdata of PE DLLs, decoded linearly from their starts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "hookengine/x64_decoder.h"
#include "tests/hookengine/pe_functions.h"
#include "tests/hookengine/zydis_reference.h"

namespace tamrisk::hookengine {
namespace {

using test::DecodeWithZydis;
using test::HexBytes;

// Totals for one DLL, filled by CompareAt over all its functions. The test fails on disagreements,
// prologue_refused and accepted_only_by_us; the other counters are there for the printed summary.
struct Tally {
  size_t instructions = 0;        // accepted by Zydis
  size_t accepted = 0;            // accepted by both
  size_t prologue_instructions = 0;
  size_t prologue_refused = 0;    // Zydis decodes, we refuse, within the first 5 bytes of a function
  size_t disagreements = 0;
  size_t accepted_only_by_us = 0; // Zydis refuses (jump tables, padding, data), we decode
  std::map<std::string, size_t> refused_by_us;
  std::vector<std::string> messages;
};

// Compares one instruction; returns false to stop decoding this function.
bool CompareAt(const uint8_t* code, size_t available, bool in_prologue, Tally& tally, uint8_t* length) {
  // Both decoders see the same start and the same limit, so a difference comes from decoding and
  // not from the input.
  const test::ReferenceInstruction reference = DecodeWithZydis(code, available);
  const DecodedInstruction ours = DecodeInstruction(code, available);
  if (!reference.ok) {
    // Where Zydis stops, we must stop too: a hook must never relocate bytes that fault.
    if (ours.ok()) {
      // The counter runs on after the list of messages is full. The limit of 20 is shared with the
      // disagreements below.
      ++tally.accepted_only_by_us;
      if (tally.messages.size() < 20)
        tally.messages.push_back("[" + HexBytes(code, std::min<size_t>(available, 15)) + "]: we decode len " +
                                 std::to_string(ours.length) + ", zydis refuses it (" + reference.refusal + ")");
    }
    // Without a reference length there is no known start for the next instruction, so the rest of
    // the function is given up.
    return false;
  }
  *length = reference.length;
  ++tally.instructions;
  if (in_prologue) ++tally.prologue_instructions;
  if (!ours.ok()) {
    if (in_prologue) ++tally.prologue_refused;
    // Decodes again to get the text, which the first call did not ask for. The part before the
    // first space is the key; a text without a space is kept whole, since substr accepts npos as
    // its count.
    const std::string text = DecodeWithZydis(code, available, true).text;
    ++tally.refused_by_us[text.substr(0, text.find(' '))];
    // Our refusal does not end the function: the caller steps on by the reference length, which is
    // already set.
    return true;
  }
  ++tally.accepted;
  const bool branch = ours.branch != BranchKind::kNone;
  // Sizes are compared every time, but offsets only where there is a displacement or a branch to
  // locate, since an offset to nothing has no meaning.
  const bool agree = ours.length == reference.length && ours.rip_relative == reference.rip_relative &&
                     ours.disp_size == reference.disp_size &&
                     (reference.disp_size == 0 || ours.disp_offset == reference.disp_offset) &&
                     branch == reference.relative_branch &&
                     (!branch || (ours.rel_offset == reference.rel_offset && ours.rel_size == reference.rel_size));
  if (!agree) {
    ++tally.disagreements;
    if (tally.messages.size() < 20) {
      char line[512];
      // The strings behind c_str() are temporaries that live until this call ends, so they must
      // stay inside it. A longer text is cut to fit the buffer.
      std::snprintf(line, sizeof line, "%s [%s]: ours len %u rip %d disp %u@%u rel %d %u@%u; zydis len %u rip %d disp %u@%u rel %d %u@%u",
                    DecodeWithZydis(code, available, true).text.c_str(),
                    HexBytes(code, std::min<size_t>(available, 15)).c_str(), ours.length, ours.rip_relative,
                    ours.disp_size, ours.disp_offset, branch, ours.rel_size, ours.rel_offset, reference.length,
                    reference.rip_relative, reference.disp_size, reference.disp_offset, reference.relative_branch,
                    reference.rel_size, reference.rel_offset);
      tally.messages.push_back(line);
    }
  }
  return true;
}

class RealCodeTest : public ::testing::TestWithParam<const char*> {};

TEST_P(RealCodeTest, AgreesWithZydisOnEveryFunction) {
  const std::string path = std::string("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/") + GetParam();
  const test::PeImage image = test::LoadPeImage(path);
  // Without functions the loop would check nothing and the test would pass, so it is reported as
  // skipped instead.
  if (image.functions.empty()) GTEST_SKIP() << "no PE32+ functions in " << path;

  Tally tally;
  for (const test::PeFunction& function : image.functions) {
    size_t available = 0;
    const uint8_t* start = image.At(function.begin_rva, &available);
    if (start == nullptr) continue;
    // Limits decoding to the function and to the bytes available in the image, whichever ends
    // first.
    const size_t size = std::min<size_t>(available, function.end_rva - function.begin_rva);
    for (size_t offset = 0; offset < size;) {
      uint8_t length = 0;
      // An instruction counts as prologue by where it starts: one at offset 4 counts even if it
      // ends at 9. Five bytes is the size of an E9 rel32 jump.
      if (!CompareAt(start + offset, size - offset, offset < 5, tally, &length)) break;
      offset += length;
    }
  }
  for (const std::string& message : tally.messages) ADD_FAILURE() << message;
  // Tests the full count, so the result does not depend on how many messages were kept.
  EXPECT_EQ(tally.disagreements, 0u);
  EXPECT_EQ(tally.accepted_only_by_us, 0u);
  // Every instruction that can start a function must be understood.
  EXPECT_EQ(tally.prologue_refused, 0u) << "of " << tally.prologue_instructions;
  std::printf("%s: %zu functions, %zu instructions, %zu decoded by both, %zu prologue refusals, %zu accepted only by us\n",
              GetParam(), image.functions.size(), tally.instructions, tally.accepted, tally.prologue_refused,
              tally.accepted_only_by_us);
  // Refusals past the prologue are listed by mnemonic for information and do not fail the test.
  for (const auto& [mnemonic, count] : tally.refused_by_us) std::printf("  refused %s x%zu\n", mnemonic.c_str(), count);
}

INSTANTIATE_TEST_SUITE_P(WineDlls, RealCodeTest,
                         ::testing::Values("ntdll.dll", "kernelbase.dll", "ucrtbase.dll", "user32.dll", "ole32.dll",
                                           "wined3d.dll", "msxml3.dll", "opengl32.dll", "msvcp140.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names cannot contain a dot, so ntdll.dll becomes ntdll_dll. The
                           // cast to unsigned char is needed because isalnum is undefined for
                           // negative values other than EOF.
                           std::string name = info.param;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace tamrisk::hookengine
