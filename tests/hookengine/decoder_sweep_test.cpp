// Our decoder against Zydis on generated encodings: every opcode of every map,
// under the prefixes compilers use, with each ModRM/SIB/displacement shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "hookengine/x64_decoder.h"
#include "tests/hookengine/zydis_reference.h"

namespace tamrisk::hookengine {
namespace {

using Bytes = std::vector<uint8_t>;

// ModRM forms: register, [reg], [rip+disp32], SIB with disp8, SIB with no base (disp32),
// [reg+disp32], [rbp+disp8], and reg=7 forms that select group members.
const std::vector<Bytes> kModrmTails = {
    {0xC1}, {0x08}, {0x05, 0x10, 0x20, 0x30, 0x40}, {0x44, 0x24, 0x28}, {0x04, 0x25, 0x00, 0x10, 0x00, 0x00},
    {0x81, 0x00, 0x01, 0x00, 0x00}, {0x45, 0xF0}, {0xF8}, {0x3D, 0x00, 0x01, 0x00, 0x00}, {0x0C, 0x8D, 0x00, 0x00, 0x00, 0x00},
};
// Enough bytes after the tail for the longest immediate.
const Bytes kFiller = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

struct SweepTally {
  size_t both = 0;
  size_t ours_only = 0;  // we accept what Zydis refuses
  std::vector<std::string> failures;
  std::set<std::string> failing_opcodes;  // prefixes and opcode of every disagreement
};

void Check(const Bytes& encoding, size_t opcode_end, SweepTally& tally) {
  Bytes code = encoding;
  code.insert(code.end(), kFiller.begin(), kFiller.end());
  const size_t available = std::min<size_t>(code.size(), kMaxInstructionLength);
  const DecodedInstruction ours = DecodeInstruction(code.data(), available);
  const test::ReferenceInstruction reference = test::DecodeWithZydis(code.data(), available);
  if (!ours.ok()) return;
  if (!reference.ok) {
    ++tally.ours_only;
    return;
  }
  ++tally.both;
  const bool branch = ours.branch != BranchKind::kNone;
  if (ours.length == reference.length && ours.rip_relative == reference.rip_relative &&
      branch == reference.relative_branch && (!reference.rip_relative || ours.disp_offset == reference.disp_offset))
    return;
  tally.failing_opcodes.insert(test::HexBytes(code.data(), opcode_end));
  if (tally.failures.size() < 40) {
    char line[256];
    std::snprintf(line, sizeof line, "[%s] %s: ours len %u rip %d rel %d, zydis len %u rip %d rel %d",
                  test::HexBytes(code.data(), available).c_str(),
                  test::DecodeWithZydis(code.data(), available, true).text.c_str(), ours.length, ours.rip_relative,
                  branch, reference.length, reference.rip_relative, reference.relative_branch);
    tally.failures.push_back(line);
  }
}

void Report(const char* name, const SweepTally& tally) {
  for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
  for (const std::string& opcode : tally.failing_opcodes) ADD_FAILURE() << "disagreement under " << opcode;
  std::printf("%s: %zu encodings decoded by both, %zu accepted only by us\n", name, tally.both, tally.ours_only);
  EXPECT_GT(tally.both, 0u);
}

TEST(DecoderSweep, LegacyMapsAgreeWithZydis) {
  const std::vector<Bytes> prefix_sets = {{}, {0x66}, {0xF3}, {0xF2}, {0x48}, {0x66, 0x48}, {0x67}, {0x41}, {0xF0}, {0x2E}, {0x66, 0x41}};
  const std::vector<Bytes> escapes = {{}, {0x0F}, {0x0F, 0x38}, {0x0F, 0x3A}};
  SweepTally tally;
  for (const Bytes& prefixes : prefix_sets)
    for (const Bytes& escape : escapes)
      for (int opcode = 0; opcode < 256; ++opcode)
        for (const Bytes& tail : kModrmTails) {
          Bytes encoding = prefixes;
          encoding.insert(encoding.end(), escape.begin(), escape.end());
          encoding.push_back(static_cast<uint8_t>(opcode));
          const size_t opcode_end = encoding.size();
          encoding.insert(encoding.end(), tail.begin(), tail.end());
          Check(encoding, opcode_end, tally);
        }
  Report("legacy", tally);
}

TEST(DecoderSweep, VexAndEvexAgreeWithZydis) {
  std::vector<Bytes> leads;
  for (uint8_t payload : {0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0x78, 0x7D}) leads.push_back({0xC5, payload});
  for (uint8_t map : {0xE1, 0xE2, 0xE3, 0x61, 0xC2})
    for (uint8_t second : {0x79, 0xF9, 0x7D, 0x45, 0xFD}) leads.push_back({0xC4, map, second});
  for (uint8_t p0 : {0xF1, 0xF2, 0xF3, 0x71, 0xE1})
    for (uint8_t p1 : {0x7C, 0xFD, 0x7D, 0x7E, 0x7F})
      for (uint8_t p2 : {0x48, 0x08, 0x28, 0x18}) leads.push_back({0x62, p0, p1, p2});
  SweepTally tally;
  for (const Bytes& lead : leads)
    for (int opcode = 0; opcode < 256; ++opcode)
      for (const Bytes& tail : kModrmTails) {
        Bytes encoding = lead;
        encoding.push_back(static_cast<uint8_t>(opcode));
        const size_t opcode_end = encoding.size();
        encoding.insert(encoding.end(), tail.begin(), tail.end());
        Check(encoding, opcode_end, tally);
      }
  Report("vex/evex", tally);
}

}  // namespace
}  // namespace tamrisk::hookengine
