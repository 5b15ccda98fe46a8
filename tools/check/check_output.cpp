#include "tools/check/check_output.h"

#include <algorithm>
#include <cstdio>

#include "core/wide_text.h"

namespace tamrisk::check {
namespace {

std::string Hex(uint64_t value) { return FormatNarrow("0x%llX", static_cast<unsigned long long>(value)); }

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// JSON string with the escapes the format requires; other bytes pass as they are (UTF-8).
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

std::string Join(const std::vector<std::string>& items, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

}  // namespace

std::string FormatText(const BuildReport& report, const std::string& file) {
  std::string out = file + "\n" + report.hostPeLine + "\n" + report.verdictLine + "\n";
  for (const std::string& warning : report.warnings) out += "warning: " + warning + "\n";

  size_t width = 0;
  for (const FeatureResult& feature : report.features)
    for (const RuleResult& rule : feature.rules) width = std::max(width, rule.what.size());
  for (const FeatureResult& feature : report.features) {
    out += "\n" + feature.feature->feature;
    if (!feature.feature->needs.empty()) out += " (" + feature.feature->needs + ")";
    out += ": " + feature.state + "\n";
    for (const RuleResult& rule : feature.rules) {
      out += "  " + Pad(rule.kind, 8) + Pad(rule.what, width + 2) + Pad(rule.rva ? Hex(rule.rva) : "-", 10) +
             rule.result + (rule.note.empty() ? "" : " [" + rule.note + "]") + "\n";
    }
  }

  out += "\nclasses in the type information (" + std::to_string(report.vtables) + " vtables)\n";
  size_t nameWidth = 0;
  for (const ClassResult& entry : report.classes) nameWidth = std::max(nameWidth, entry.name.size() + 6);
  for (const ClassResult& entry : report.classes) {
    std::string name = entry.name + (entry.offset ? " +" + std::to_string(entry.offset) : "");
    out += "  " + Pad(name, nameWidth + 2);
    if (!entry.found) {
      out += "missing\n";
      continue;
    }
    out += "vtable " + Hex(entry.vtableRva) + ", " + std::to_string(entry.slots) + " slots";
    if (!entry.bases.empty()) out += ", bases " + Join(entry.bases, ", ");
    out += "\n";
  }
  return out;
}

std::string FormatJson(const BuildReport& report, const std::string& file) {
  std::string out = "{\n  \"file\": " + Quote(file) + ",\n  \"hostPe\": " + Quote(report.hostPeLine) +
                    ",\n  \"verdict\": " + Quote(report.verdictLine) + ",\n  \"supported\": " + Bool(report.supported) +
                    ",\n  \"warnings\": [";
  for (size_t i = 0; i < report.warnings.size(); ++i) out += (i ? ", " : "") + Quote(report.warnings[i]);
  out += "],\n  \"features\": [";
  for (size_t f = 0; f < report.features.size(); ++f) {
    const FeatureResult& feature = report.features[f];
    out += std::string(f ? "," : "") + "\n    {\"feature\": " + Quote(feature.feature->feature) +
           ", \"needs\": " + Quote(feature.feature->needs) + ", \"on\": " + Bool(feature.on) +
           ", \"state\": " + Quote(feature.state) + ", \"checks\": [";
    for (size_t r = 0; r < feature.rules.size(); ++r) {
      const RuleResult& rule = feature.rules[r];
      out += std::string(r ? "," : "") + "\n      {\"kind\": " + Quote(rule.kind) + ", \"what\": " + Quote(rule.what) +
             ", \"rva\": " + (rule.rva ? Quote(Hex(rule.rva)) : "null") + ", \"ok\": " + Bool(rule.ok) +
             ", \"chained\": " + Bool(rule.chained) + ", \"result\": " + Quote(rule.result) +
             ", \"required\": " + Bool(rule.rule->degrades == nullptr) +
             (rule.note.empty() ? "" : ", \"note\": " + Quote(rule.note)) + "}";
    }
    out += "]}";
  }
  out += "\n  ],\n  \"vtables\": " + std::to_string(report.vtables) + ",\n  \"classes\": [";
  for (size_t c = 0; c < report.classes.size(); ++c) {
    const ClassResult& entry = report.classes[c];
    out += std::string(c ? "," : "") + "\n    {\"name\": " + Quote(entry.name) +
           ", \"offset\": " + std::to_string(entry.offset) + ", \"found\": " + Bool(entry.found);
    if (entry.found) {
      out += ", \"vtableRva\": " + Quote(Hex(entry.vtableRva)) + ", \"slots\": " + std::to_string(entry.slots) +
             ", \"bases\": [";
      for (size_t b = 0; b < entry.bases.size(); ++b) out += (b ? ", " : "") + Quote(entry.bases[b]);
      out += "]";
    }
    out += "}";
  }
  return out + "\n  ]\n}\n";
}

std::string FormatJsonError(const std::string& file, const std::string& error) {
  return "{\"file\": " + Quote(file) + ", \"error\": " + Quote(error) + "}\n";
}

}  // namespace tamrisk::check
