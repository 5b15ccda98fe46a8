#include "tools/common/json_writer.h"

#include <charconv>

#include "tools/common/format_number.h"

namespace tamrisk {
namespace {

void AppendJsonString(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

}  // namespace

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}

void JsonWriter::BeginObject() {
  BeforeValue();
  out_ += '{';
  first_.push_back(true);
}

void JsonWriter::EndObject() {
  out_ += '}';
  first_.pop_back();
}

void JsonWriter::BeginArray() {
  BeforeValue();
  out_ += '[';
  first_.push_back(true);
}

void JsonWriter::EndArray() {
  out_ += ']';
  first_.pop_back();
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  AppendJsonString(out_, key);
  out_ += ':';
  afterKey_ = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(out_, text);
}

void JsonWriter::Number(double value, int decimals) {
  BeforeValue();
  AppendNumber(out_, value, decimals);
}

void JsonWriter::Integer(int64_t value) {
  BeforeValue();
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;
  out_.append(text, end);
}

void JsonWriter::RawNumber(std::string_view text) {
  BeforeValue();
  out_ += text;
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
}

void JsonWriter::Null() {
  BeforeValue();
  out_ += "null";
}

void JsonWriter::Numbers(std::span<const double> values, int decimals) {
  BeginArray();
  out_.reserve(out_.size() + values.size() * 8);
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out_ += ',';
    AppendNumber(out_, values[i], decimals);
  }
  if (!values.empty()) first_.back() = false;
  EndArray();
}

}  // namespace tamrisk
