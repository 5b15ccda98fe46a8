#include "tools/check/check_output.h"

#include <algorithm>
#include <cstdio>

#include "core/wide_text.h"
#include "tools/common/json_writer.h"

namespace tamrisk::check {
namespace {

std::string Hex(uint64_t value) { return FormatNarrow("0x%llX", static_cast<unsigned long long>(value)); }

std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

void WriteStrings(JsonWriter& json, const std::vector<std::string>& items) {
  json.BeginArray();
  for (const std::string& item : items) json.String(item);
  json.EndArray();
}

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
  JsonWriter json;
  json.BeginObject();
  json.Key("file");
  json.String(file);
  json.Key("hostPe");
  json.String(report.hostPeLine);
  json.Key("verdict");
  json.String(report.verdictLine);
  json.Key("supported");
  json.Bool(report.supported);
  json.Key("warnings");
  WriteStrings(json, report.warnings);
  json.Key("features");
  json.BeginArray();
  for (const FeatureResult& feature : report.features) {
    json.BeginObject();
    json.Key("feature");
    json.String(feature.feature->feature);
    json.Key("needs");
    json.String(feature.feature->needs);
    json.Key("on");
    json.Bool(feature.on);
    json.Key("state");
    json.String(feature.state);
    json.Key("checks");
    json.BeginArray();
    for (const RuleResult& rule : feature.rules) {
      json.BeginObject();
      json.Key("kind");
      json.String(rule.kind);
      json.Key("what");
      json.String(rule.what);
      json.Key("rva");
      if (rule.rva != 0) {
        json.String(Hex(rule.rva));
      } else {
        json.Null();
      }
      json.Key("ok");
      json.Bool(rule.ok);
      json.Key("chained");
      json.Bool(rule.chained);
      json.Key("required");
      json.Bool(rule.rule->degrades == nullptr);
      json.Key("result");
      json.String(rule.result);
      if (!rule.note.empty()) {
        json.Key("note");
        json.String(rule.note);
      }
      json.EndObject();
    }
    json.EndArray();
    json.EndObject();
  }
  json.EndArray();
  json.Key("vtables");
  json.Integer(static_cast<int64_t>(report.vtables));
  json.Key("classes");
  json.BeginArray();
  for (const ClassResult& entry : report.classes) {
    json.BeginObject();
    json.Key("name");
    json.String(entry.name);
    json.Key("offset");
    json.Integer(entry.offset);
    json.Key("found");
    json.Bool(entry.found);
    if (entry.found) {
      json.Key("vtableRva");
      json.String(Hex(entry.vtableRva));
      json.Key("slots");
      json.Integer(entry.slots);
      json.Key("bases");
      WriteStrings(json, entry.bases);
    }
    json.EndObject();
  }
  json.EndArray();
  json.EndObject();
  return json.Take() + "\n";
}

std::string FormatJsonError(const std::string& file, const std::string& error) {
  JsonWriter json;
  json.BeginObject();
  json.Key("file");
  json.String(file);
  json.Key("error");
  json.String(error);
  json.EndObject();
  return json.Take() + "\n";
}

}  // namespace tamrisk::check
