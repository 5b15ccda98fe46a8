#pragma once
// Writes JSON text for the page's data. Strings are escaped so that the text
// can sit inside an HTML <script> element ("<" is written as \u003c).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

class JsonWriter {
 public:
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // Inside an object, before each value.
  void Key(std::string_view key);

  void String(std::string_view text);
  void Number(double value, int decimals);  // null when not finite
  void Integer(int64_t value);
  // Text already in JSON's number grammar, as it is.
  void RawNumber(std::string_view text);
  void Bool(bool value);
  void Null();
  // A whole array of numbers at once (the long frame series).
  void Numbers(std::span<const double> values, int decimals);

  const std::string& Text() const { return out_; }
  std::string Take() { return std::move(out_); }

 private:
  void BeforeValue();

  std::string out_;
  std::vector<bool> first_;  // per open container: no value yet
  bool afterKey_ = false;
};

}  // namespace tamrisk
