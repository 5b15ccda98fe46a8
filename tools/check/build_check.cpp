#include "tools/check/build_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "core/build_verdict.h"
#include "core/wide_text.h"
#include "host/code_view.h"
#include "host/engine_state.h"
#include "host/host_image.h"
#include "host/imports.h"
#include "host/rtti_catalogue.h"
#include "pacing/engine_loop_sites.h"
#include "render/deleting_destructor.h"

namespace tamrisk::check {
namespace {

std::string Hex(uint64_t value) { return FormatNarrow("0x%llX", static_cast<unsigned long long>(value)); }

std::string Byte(uint8_t value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value);
  return text;
}

// What the checks read: the file's image, its parsed sections and type information.
struct Subject {
  const MappedImage& file;
  HostImage image;
  ImageCodeView code;
  VtableCatalogue catalogue;
  std::vector<ImportSlot> imports;

  explicit Subject(const MappedImage& mapped)
      : file(mapped), code(ImageBytes(mapped.bytes.data(), mapped.bytes.size())) {}

  // The RVA an absolute address of the file's image has; false outside it.
  bool RvaOf(uint64_t address, uint64_t& rva) const {
    if (address < file.imageBase || address - file.imageBase >= file.bytes.size()) return false;
    rva = address - file.imageBase;
    return true;
  }
};

// The first byte that differs from the pattern at or after `from`, as the result text.
std::string FirstDifference(const uint8_t* bytes, const CodePattern& pattern, size_t from) {
  for (size_t i = from; i < pattern.size(); ++i) {
    if (pattern[i] >= 0 && bytes[i] != static_cast<uint8_t>(pattern[i]))
      return "mismatch at +" + std::to_string(i) + ": expected " + Byte(static_cast<uint8_t>(pattern[i])) +
             ", found " + Byte(bytes[i]);
  }
  return "match";
}

// The plugin's decision on code of a pattern at an RVA.
void JudgeCode(const Subject& s, uint64_t rva, const CodePattern& pattern, size_t resume, bool chains,
               RuleResult& out) {
  const uint8_t* bytes = s.code.At(rva, pattern.size());
  if (bytes == nullptr) {
    out.result = "not in the image (" + std::to_string(pattern.size()) + " bytes at " + Hex(rva) + ")";
    return;
  }
  switch (ClassifyCode(bytes, true, pattern, resume)) {
    case kCodeOriginal:
      out.ok = true;
      out.result = "match";
      return;
    case kCodeChainable:
      out.ok = chains;
      out.chained = chains;
      out.result = chains ? "already hooked by another mod (chained)" : "already hooked by another mod";
      return;
    default:
      break;
  }
  // Another mod's jump where this feature does not hook on top of one.
  if (bytes[0] == 0xE9 && !pattern.empty() && pattern[0] != 0xE9 && !chains) {
    out.result = "already hooked by another mod";
    return;
  }
  const size_t from = bytes[0] == 0xE9 && chains && resume > 4 ? resume : 0;
  out.result = FirstDifference(bytes, pattern, from);
}

void JudgeOperand(const Subject& s, const OperandCheck& operand, RuleResult& out) {
  uint64_t target = 0;
  out.rva = operand.operandRva;
  if (!Rel32TargetRva(s.code, operand.operandRva, operand.nextRva, target)) {
    out.result = "operand not in the image";
    return;
  }
  out.ok = target == operand.targetRva;
  out.result = out.ok ? "match: reaches " + Hex(target) : "reaches " + Hex(target) + ", expected " + Hex(operand.targetRva);
}

const VtableRecord* FindClass(const Subject& s, const Rule& rule) {
  return FindVtable(s.catalogue, rule.className, rule.offset);
}

void JudgeClass(const Subject& s, const Rule& rule, RuleResult& out) {
  const VtableRecord* record = FindClass(s, rule);
  std::string name = std::string(rule.className) + (rule.offset != 0 ? " +" + std::to_string(rule.offset) : "");
  out.what = name + (rule.what.empty() ? "" : " " + WideToUtf8(rule.what));
  if (record == nullptr) {
    out.result = "missing from the type information";
    return;
  }
  out.rva = record->vtable - s.file.imageBase;
  out.ok = record->slotCount >= rule.minSlots;
  out.result = out.ok ? "found: " + std::to_string(record->slotCount) + " slots"
                      : std::to_string(record->slotCount) + " slots, needs " + std::to_string(rule.minSlots);
}

void JudgeSlot(const Subject& s, const Rule& rule, RuleResult& out) {
  uint64_t vtableRva = rule.vtableRva;
  if (rule.className != nullptr) {
    const VtableRecord* record = FindClass(s, rule);
    if (record == nullptr || rule.slot >= record->slotCount) {
      out.result = std::string(rule.className) + (record == nullptr ? " missing from the type information"
                                                                     : " has too few slots");
      return;
    }
    vtableRva = record->vtable - s.file.imageBase;
  }
  out.rva = vtableRva + 8ull * rule.slot;
  const uint8_t* slot = s.code.At(out.rva, 8);
  uint64_t value = 0, target = 0;
  if (slot != nullptr) std::memcpy(&value, slot, 8);
  if (slot == nullptr || !s.RvaOf(value, target)) {
    out.result = slot == nullptr ? "slot not in the image" : "slot points outside the image (" + Hex(value) + ")";
    return;
  }
  if (rule.targetCode == nullptr) {
    out.ok = target == rule.targetRva;
    out.result = out.ok ? "match: reaches " + Hex(target) : "reaches " + Hex(target) + ", expected " + Hex(rule.targetRva);
    return;
  }
  JudgeCode(s, target, *rule.targetCode, 0, false, out);
  out.result += " (slot " + std::to_string(rule.slot) + " reaches " + Hex(target) + ")";
  if (!out.ok || rule.followCode == nullptr) return;
  uint64_t next = 0;
  if (!Rel32TargetRva(s.code, target + rule.followOperand, target + rule.followOperand + 4, next)) {
    out.ok = false;
    out.result = "its jump is not in the image";
    return;
  }
  RuleResult followed;
  JudgeCode(s, next, *rule.followCode, 0, false, followed);
  out.ok = followed.ok;
  out.result += "; it jumps to " + Hex(next) + ": " + followed.result;
}

bool ReadCode(uint64_t address, uint8_t* out, size_t length, void* context) {
  const Subject& s = *static_cast<const Subject*>(context);
  uint64_t rva = 0;
  const uint8_t* bytes = s.RvaOf(address, rva) ? s.code.At(rva, length) : nullptr;
  if (bytes == nullptr) return false;
  std::memcpy(out, bytes, length);
  return true;
}

void JudgeDerived(const Subject& s, const Rule& rule, RuleResult& out) {
  size_t vtables = 0, destructors = 0;
  for (const VtableRecord& record : s.catalogue) {
    if (record.slotCount < 1) continue;
    if (std::none_of(rule.bases.begin(), rule.bases.end(),
                     [&](const char* base) { return IsOrDerivesFrom(record, base); }))
      continue;
    ++vtables;
    uint64_t slot0 = 0, rva = record.vtable - s.file.imageBase;
    if (const uint8_t* slot = s.code.At(rva, 8)) std::memcpy(&slot0, slot, 8);
    if (IsDeletingDestructor(slot0, ReadCode, const_cast<Subject*>(&s))) ++destructors;
  }
  out.ok = destructors > 0;
  out.result = std::to_string(vtables) + " vtables, " + std::to_string(destructors) + " with a deleting destructor";
}

void JudgeGlobal(const Subject& s, const Rule& rule, RuleResult& out) {
  out.rva = rule.globalRva;
  out.ok = IsGlobalInData(s.image, rule.globalRva);
  out.result = out.ok ? "in .data" : FindSection(s.image, ".data") == nullptr ? "no .data section" : "outside .data";
}

void JudgeImport(const Subject& s, const Rule& rule, RuleResult& out) {
  out.what = std::string(rule.module) + "!" + rule.function;
  const ImportSlot* found = FindImport(s.imports, rule.module, rule.function);
  out.ok = found != nullptr;
  if (found != nullptr) out.rva = found->slot - s.image.base;
  out.result = out.ok ? "imported" : "not imported by name";
}

RuleResult Judge(const Subject& s, const Rule& rule) {
  RuleResult out;
  out.rule = &rule;
  out.what = WideToUtf8(rule.what);
  switch (rule.kind) {
    case RuleKind::kCode:
      out.kind = "code";
      out.rva = rule.site->rva;
      JudgeCode(s, rule.site->rva, rule.site->pattern, rule.site->resumeOffset, rule.chains, out);
      if (!rule.site->confirmed) out.note = "pattern not yet confirmed on the game's own build";
      break;
    case RuleKind::kOperand:
      out.kind = "operand";
      JudgeOperand(s, rule.operand, out);
      break;
    case RuleKind::kSlot:
      out.kind = "slot";
      JudgeSlot(s, rule, out);
      break;
    case RuleKind::kClass:
      out.kind = "class";
      JudgeClass(s, rule, out);
      break;
    case RuleKind::kDerived:
      out.kind = "classes";
      JudgeDerived(s, rule, out);
      break;
    case RuleKind::kGlobal:
      out.kind = "global";
      JudgeGlobal(s, rule, out);
      break;
    case RuleKind::kImport:
      out.kind = "import";
      JudgeImport(s, rule, out);
      break;
  }
  return out;
}

// What the feature would do with these results.
void DecideFeature(FeatureResult& feature) {
  std::vector<std::string> lost;
  bool chained = false;
  for (const RuleResult& rule : feature.rules) {
    chained = chained || rule.chained;
    if (rule.ok) continue;
    if (rule.rule->degrades == nullptr) {
      feature.state = "off: " + rule.what + ": " + rule.result;
      return;
    }
    if (std::find(lost.begin(), lost.end(), rule.rule->degrades) == lost.end()) lost.push_back(rule.rule->degrades);
  }
  feature.on = true;
  feature.state = chained ? "on (hooks on top of another mod)" : "on";
  for (size_t i = 0; i < lost.size(); ++i) feature.state += (i == 0 ? ", but " : "; ") + lost[i];
}

void ListClasses(const Subject& s, BuildReport& report) {
  std::set<std::pair<std::string, int32_t>> seen;
  for (const FeatureChecks& feature : PluginFeatureChecks()) {
    for (const Rule& rule : feature.rules) {
      std::vector<std::pair<std::string, int32_t>> names;
      if ((rule.kind == RuleKind::kClass || rule.kind == RuleKind::kSlot) && rule.className != nullptr)
        names.emplace_back(rule.className, rule.offset);
      for (const char* base : rule.bases) names.emplace_back(base, 0);
      for (const auto& name : names) {
        if (!seen.insert(name).second) continue;
        ClassResult entry;
        entry.name = name.first;
        entry.offset = name.second;
        if (const VtableRecord* record = FindVtable(s.catalogue, name.first, name.second)) {
          entry.found = true;
          entry.vtableRva = record->vtable - s.file.imageBase;
          entry.slots = record->slotCount;
          entry.bases = record->bases;
        }
        report.classes.push_back(std::move(entry));
      }
    }
  }
}

}  // namespace

BuildReport CheckBuild(const MappedImage& file) {
  BuildReport report;
  report.warnings = file.warnings;
  report.hostPeLine = HostPeLine({file.machine, file.timeStamp, file.sizeOfImage});

  Subject s(file);
  const bool parsed = ParseImageBytes(file.bytes.data(), file.bytes.size(), file.imageBase, s.image);
  if (parsed) {
    s.catalogue = BuildVtableCatalogue(s.image);
    s.imports = ListImports(s.image);
  }
  report.vtables = s.catalogue.size();

  std::wstring reason;
  if (file.machine != kX64Machine) {
    report.verdictLine = WideToUtf8(kNotX64HostLine);
  } else if (!parsed) {
    report.verdictLine = WideToUtf8(kUnparsedHostLine);
  } else if (!CheckEngineLoop(s.code, reason)) {
    report.verdictLine = WideToUtf8(UnsupportedBuildLine(reason));
  } else {
    report.verdictLine = WideToUtf8(kSupportedBuildLine);
    report.supported = true;
  }

  for (const FeatureChecks& feature : PluginFeatureChecks()) {
    FeatureResult result;
    result.feature = &feature;
    for (const Rule& rule : feature.rules) result.rules.push_back(Judge(s, rule));
    DecideFeature(result);
    if (!report.supported && &feature != &PluginFeatureChecks().front()) {
      result.on = false;
      result.state = "not installed: the build is refused";
    }
    report.features.push_back(std::move(result));
  }
  ListClasses(s, report);
  return report;
}

}  // namespace tamrisk::check
