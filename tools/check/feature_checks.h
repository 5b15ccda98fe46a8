#pragma once
// What each feature checks in the game executable before it hooks, patches or
// calls engine code, in the plugin's install order, assembled from the
// features' own site tables. The offline check replays these on a file.
#include <cstdint>
#include <string>
#include <vector>

#include "host/code_check.h"

namespace tamrisk::check {

enum class RuleKind {
  kCode,     // the site's pattern at its RVA
  kOperand,  // a rel32 / rip-relative operand reaches its target
  kSlot,     // a vtable slot reaches a function (an RVA, or code of a pattern)
  kClass,    // a class's vtable in the type information, with enough slots
  kDerived,  // the vtables of classes derived from any of a list, slot 0 a deleting destructor
  kGlobal,   // a global the feature reads lies in ".data"
  kImport,   // a by-name import of the executable
};

struct Rule {
  RuleKind kind = RuleKind::kCode;
  std::wstring what;
  // kCode: the site, and whether the feature hooks on top of another mod's jump.
  const CodeSite* site = nullptr;
  bool chains = false;
  // kOperand.
  OperandCheck operand{};
  // kSlot and kClass: by class name and sub-object offset, or (className null)
  // a vtable at a fixed RVA.
  const char* className = nullptr;
  int32_t offset = 0;
  uint32_t vtableRva = 0;
  uint32_t slot = 0;
  uint32_t minSlots = 0;          // kClass: slotCount must reach it
  uint32_t targetRva = 0;         // kSlot: 0 when the target's code is checked instead
  const CodePattern* targetCode = nullptr;
  // kSlot with code: a rel32 jump at this offset into the target leads to code
  // that must match `followCode` too.
  uint32_t followOperand = 0;
  const CodePattern* followCode = nullptr;
  // kDerived.
  std::vector<const char*> bases;
  // kGlobal.
  uint32_t globalRva = 0;
  // kImport.
  const char* module = nullptr;
  const char* function = nullptr;
  // Null: the feature stays off when this fails. Otherwise what the feature
  // does without it.
  const char* degrades = nullptr;
};

struct FeatureChecks {
  std::string feature;
  std::string needs;  // a setting or condition, empty when always installed
  std::vector<Rule> rules;
};

// Every feature that checks the executable, in install order; the build check first.
const std::vector<FeatureChecks>& PluginFeatureChecks();

}  // namespace tamrisk::check
