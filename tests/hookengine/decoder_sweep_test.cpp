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

// Every ModRM.reg value (so every member of a group), each with a register
// operand, [rax], [rip+disp32] and [rsp+disp8].
std::vector<Bytes> EveryGroupMember() {
  std::vector<Bytes> tails;
  for (uint8_t reg = 0; reg < 8; ++reg) {
    const uint8_t field = static_cast<uint8_t>(reg << 3);
    tails.push_back({static_cast<uint8_t>(0xC1 | field)});
    tails.push_back({field});
    tails.push_back({static_cast<uint8_t>(0x05 | field), 0x10, 0x20, 0x30, 0x40});
    tails.push_back({static_cast<uint8_t>(0x44 | field), 0x24, 0x28});
  }
  return tails;
}

// How far the two decoders must agree on an encoding.
enum class Agreement : uint8_t {
  kLength,    // where both decode it: length, RIP-relative operand and relative branch
  kValidity,  // and we never decode what Zydis refuses: a hook would copy bytes that raise #UD
  kExact,     // and we decode everything Zydis decodes: rows our tables describe completely
};

struct SweepTally {
  size_t both = 0;
  size_t ours_only = 0;    // we accept what Zydis refuses, where only lengths must agree
  size_t zydis_only = 0;   // Zydis accepts what we refuse, where that is allowed
  size_t disagreements = 0;
  std::vector<std::string> failures;
  std::set<std::string> failing_opcodes;  // prefixes and opcode of every disagreement
};

// Records a disagreement; `describe` is asked for the message only while messages are still kept.
template <typename Describe>
void Fail(const Bytes& code, size_t available, size_t opcode_end, SweepTally& tally, Describe describe) {
  ++tally.disagreements;
  tally.failing_opcodes.insert(test::HexBytes(code.data(), opcode_end));
  if (tally.failures.size() < 40)
    tally.failures.push_back("[" + test::HexBytes(code.data(), available) + "] " + describe());
}

void Check(const Bytes& encoding, size_t opcode_end, Agreement agreement, SweepTally& tally) {
  Bytes code = encoding;
  code.insert(code.end(), kFiller.begin(), kFiller.end());
  const size_t available = std::min<size_t>(code.size(), kMaxInstructionLength);
  const DecodedInstruction ours = DecodeInstruction(code.data(), available);
  const test::ReferenceInstruction reference = test::DecodeWithZydis(code.data(), available);
  const auto zydis_text = [&] { return test::DecodeWithZydis(code.data(), available, true).text; };
  char line[256];
  if (!ours.ok() && !reference.ok) return;
  if (!ours.ok()) {
    if (agreement != Agreement::kExact) {
      ++tally.zydis_only;
      return;
    }
    Fail(code, available, opcode_end, tally, [&] {
      std::snprintf(line, sizeof line, "%s: zydis len %u, we refuse it (%s)", zydis_text().c_str(), reference.length,
                    DecodeStatusName(ours.status));
      return std::string(line);
    });
    return;
  }
  if (!reference.ok) {
    if (agreement == Agreement::kLength) {
      ++tally.ours_only;
      return;
    }
    Fail(code, available, opcode_end, tally, [&] {
      std::snprintf(line, sizeof line, "we decode len %u, zydis refuses it (%s)", ours.length, reference.refusal);
      return std::string(line);
    });
    return;
  }
  ++tally.both;
  const bool branch = ours.branch != BranchKind::kNone;
  if (ours.length == reference.length && ours.rip_relative == reference.rip_relative &&
      branch == reference.relative_branch && (!reference.rip_relative || ours.disp_offset == reference.disp_offset))
    return;
  Fail(code, available, opcode_end, tally, [&] {
    std::snprintf(line, sizeof line, "%s: ours len %u rip %d rel %d, zydis len %u rip %d rel %d", zydis_text().c_str(),
                  ours.length, ours.rip_relative, branch, reference.length, reference.rip_relative,
                  reference.relative_branch);
    return std::string(line);
  });
}

void Report(const char* name, const SweepTally& tally) {
  for (const std::string& failure : tally.failures) ADD_FAILURE() << failure;
  for (const std::string& opcode : tally.failing_opcodes) ADD_FAILURE() << "disagreement under " << opcode;
  std::printf("%s: %zu encodings decoded by both, %zu accepted only by us, %zu only by zydis, %zu disagreements\n",
              name, tally.both, tally.ours_only, tally.zydis_only, tally.disagreements);
  EXPECT_GT(tally.both, 0u);
}

// Bytes that start an instruction outside the one-byte map.
bool IsEscape(int opcode) { return opcode == 0x0F || opcode == 0xC4 || opcode == 0xC5 || opcode == 0x62; }

// Every opcode of the one-byte, 0F, 0F 38 and 0F 3A maps under each prefix set,
// followed by each tail; `agreement_of(escape, opcode)` says how far the decoders must agree.
template <typename AgreementOf>
void SweepLegacyMaps(const std::vector<Bytes>& prefix_sets, const std::vector<Bytes>& tails, AgreementOf agreement_of,
                     SweepTally& tally) {
  const std::vector<Bytes> escapes = {{}, {0x0F}, {0x0F, 0x38}, {0x0F, 0x3A}};
  for (const Bytes& prefixes : prefix_sets)
    for (const Bytes& escape : escapes)
      for (int opcode = 0; opcode < 256; ++opcode) {
        const Agreement agreement = agreement_of(escape, opcode);
        for (const Bytes& tail : tails) {
          Bytes encoding = prefixes;
          encoding.insert(encoding.end(), escape.begin(), escape.end());
          encoding.push_back(static_cast<uint8_t>(opcode));
          const size_t opcode_end = encoding.size();
          encoding.insert(encoding.end(), tail.begin(), tail.end());
          Check(encoding, opcode_end, agreement, tally);
        }
      }
}

TEST(DecoderSweep, LegacyMapsAgreeWithZydis) {
  // LOCK has a sweep of its own, below.
  const std::vector<Bytes> prefix_sets = {{}, {0x66}, {0xF3}, {0xF2}, {0x48}, {0x66, 0x48}, {0x67}, {0x41}, {0x2E}, {0x66, 0x41}};
  SweepTally tally;
  // The one-byte map is complete; the escaped maps are taken row by row, without
  // the mandatory-prefix and operand-form checks Zydis makes.
  SweepLegacyMaps(prefix_sets, kModrmTails, [](const Bytes& escape, int opcode) {
    return escape.empty() && !IsEscape(opcode) ? Agreement::kValidity : Agreement::kLength;
  }, tally);
  Report("legacy", tally);
}

TEST(DecoderSweep, LockPrefixAgreesWithZydis) {
  // LOCK alone, then with REX (right before the opcode, and too early to count),
  // operand and address size, XACQUIRE/XRELEASE and a segment override.
  const std::vector<Bytes> prefix_sets = {{0xF0},       {0xF0, 0x48}, {0xF0, 0x41},       {0xF0, 0x4C},
                                          {0x48, 0xF0}, {0xF0, 0x66}, {0x66, 0xF0},       {0x66, 0xF0, 0x48},
                                          {0xF0, 0x67}, {0xF2, 0xF0}, {0xF0, 0xF3},       {0x2E, 0xF0}};
  SweepTally tally;
  // Only the lockable read-modify-write forms with a memory destination survive
  // LOCK, and we know them all: the sets must be the same, in every map.
  SweepLegacyMaps(prefix_sets, EveryGroupMember(), [](const Bytes&, int) { return Agreement::kExact; }, tally);
  Report("lock", tally);
}

TEST(DecoderSweep, X87AgreesWithZydis) {
  const std::vector<Bytes> prefix_sets = {{}, {0x66}, {0x48}, {0x41}, {0xF2}, {0xF3}, {0x67}, {0x2E}, {0xF0}, {0x66, 0x48}};
  SweepTally tally;
  for (const Bytes& prefixes : prefix_sets)
    for (int opcode = 0xD8; opcode <= 0xDF; ++opcode)
      for (int modrm = 0; modrm < 256; ++modrm) {
        // Every ModRM byte: all eight register forms of every row (mod 11) and every memory form;
        // the SIB byte and displacement come from the filler.
        Bytes encoding = prefixes;
        encoding.push_back(static_cast<uint8_t>(opcode));
        const size_t opcode_end = encoding.size();
        encoding.push_back(static_cast<uint8_t>(modrm));
        Check(encoding, opcode_end, Agreement::kExact, tally);
      }
  Report("x87", tally);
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
        // Vector rows are taken by opcode alone, without Zydis's checks of vvvv, L and the mask.
        Check(encoding, opcode_end, Agreement::kLength, tally);
      }
  Report("vex/evex", tally);
}

}  // namespace
}  // namespace tamrisk::hookengine
