#pragma once
// Text building for reports and log lines: printf-style appending for the odd
// line, and a reusable buffer with exact, printf-identical number formatting
// for the bulk rows (a report window over a full node table writes ~100,000
// numbers, where one vsnprintf per field costs tens of milliseconds).
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tamrisk {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Writers into a caller's buffer; each returns the end of what it wrote and
// writes numbers as printf would, byte for byte.
namespace text {

constexpr size_t kIntegerRoom = 20;  // "%llu" / "%lld" of any 64-bit value
constexpr size_t kFixedRoom = 330;   // "%.*f" of any double, precision up to 6

// "%.*f" through std::to_chars (correctly rounded, as printf is).
char* PutFixedSlow(char* out, double value, int precision);

// Decimal digits of a value (1 for 0).
inline int DigitCount(uint64_t value) {
  static constexpr uint64_t kPowers[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull, 10000000ull,
                                         100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
                                         1000000000000ull, 10000000000000ull, 100000000000000ull,
                                         1000000000000000ull, 10000000000000000ull, 100000000000000000ull,
                                         1000000000000000000ull, 10000000000000000000ull};
  const int guess = (std::bit_width(value) * 1233) >> 12;  // floor(log10) or one less
  const int digits = guess + (value >= kPowers[guess] ? 1 : 0);
  return digits > 0 ? digits : 1;
}

// The eight decimal digits of a value below 10^8 (leading zeros included) as
// ASCII bytes, the first digit in the lowest byte: no loop, no table, so no
// mispredicted branch on the number of digits (a SWAR split 4+4, 2+2, 1+1).
inline uint64_t EightDigits(uint32_t value) {
  const uint64_t fours = (value / 10000) | (static_cast<uint64_t>(value % 10000) << 32);
  const uint64_t hundreds = ((fours * 10486) >> 20) & 0x0000007F0000007Full;  // x / 100 for x < 10^4
  const uint64_t twos = hundreds | ((fours - hundreds * 100) << 16);
  const uint64_t tens = ((twos * 103) >> 10) & 0x000F000F000F000Full;  // x / 10 for x < 100
  const uint64_t ones = tens | ((twos - tens * 10) << 8);
  return ones + 0x3030303030303030ull;
}

// The last `count` (1 to 8) digits of a value below 10^8, leading zeros
// included; writes 8 bytes, returns out + count.
inline char* PutLastDigits(char* out, uint32_t value, int count) {
  const uint64_t digits = EightDigits(value) >> (8 * (8 - count));
  std::memcpy(out, &digits, 8);
  return out + count;
}

// "%llu". Writes up to kIntegerRoom bytes (8 at least) and returns the end.
inline char* PutUnsigned(char* out, uint64_t value) {
  if (value < 10) {  // report counts are mostly 0
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100000000) return PutLastDigits(out, static_cast<uint32_t>(value), DigitCount(value));
  if (value < 10000000000000000ull) {
    out = PutUnsigned(out, value / 100000000);
    return PutLastDigits(out, static_cast<uint32_t>(value % 100000000), 8);
  }
  return std::to_chars(out, out + kIntegerRoom, value).ptr;
}

// "%lld".
inline char* PutSigned(char* out, int64_t value) {
  if (value < 0) {
    *out++ = '-';
    return PutUnsigned(out, 0 - static_cast<uint64_t>(value));
  }
  return PutUnsigned(out, static_cast<uint64_t>(value));
}

// The value rounded to kPrecision decimals, as a count of 10^-kPrecision
// units, when that is certain in double arithmetic: a finite value in
// [0, 2^52 / 10^kPrecision) whose scaled fraction is not too close to one half.
template <int kPrecision>
inline bool RoundedUnits(double value, uint64_t& units) {
  static_assert(kPrecision >= 0 && kPrecision <= 6);
  constexpr double kScale = kPrecision == 0 ? 1 : kPrecision == 1 ? 10 : kPrecision == 2 ? 100 : kPrecision == 3 ? 1e3
                          : kPrecision == 4 ? 1e4 : kPrecision == 5 ? 1e5 : 1e6;
  const double scaled = value * kScale;
  // Negative values (-0 too), NaN and huge values are left to the slow way.
  if (std::signbit(value) || !(scaled < 4503599627370496.0)) return false;
  // Signed conversions: cheaper than unsigned ones, and exact below 2^52.
  const auto whole = static_cast<int64_t>(scaled);
  // Below 2^52 the fraction is exact, and the product's rounding error is at
  // most half an ulp of `scaled` (below scaled * 2^-52): further than that
  // from one half, the rounding direction of the exact product is certain.
  const double half = (scaled - static_cast<double>(whole)) - 0.5;
  units = static_cast<uint64_t>(whole) + (half > 0 ? 1 : 0);  // no branch: the direction is random
  return std::fabs(half) > scaled * 0x1p-51;
}

// "%*.*f" with a fixed precision (width 0: "%.*f"): never cut; at most
// max(width, kFixedRoom) bytes, max(width, 24) for report values.
template <int kPrecision>
inline char* PutFixed(char* out, double value, int width = 0) {
  constexpr uint64_t kScale = kPrecision == 0 ? 1 : kPrecision == 1 ? 10 : kPrecision == 2 ? 100 : kPrecision == 3 ? 1000
                            : kPrecision == 4 ? 10000 : kPrecision == 5 ? 100000 : 1000000;
  uint64_t units;
  if (!RoundedUnits<kPrecision>(value, units)) [[unlikely]] {
    char digits[kFixedRoom];
    const auto length = static_cast<int>(PutFixedSlow(digits, value, kPrecision) - digits);
    for (int i = length; i < width; ++i) *out++ = ' ';
    std::memcpy(out, digits, static_cast<size_t>(length));
    return out + length;
  }
  const uint64_t whole = units / kScale;
  const int length = DigitCount(whole) + (kPrecision > 0 ? 1 + kPrecision : 0);
  if (length < width) {
    if (width <= 16) {
      std::memcpy(out, "                ", 16);
      out += width - length;
    } else {
      for (int i = length; i < width; ++i) *out++ = ' ';
    }
  }
  out = PutUnsigned(out, whole);
  if constexpr (kPrecision > 0) {
    *out++ = '.';
    out = PutLastDigits(out, static_cast<uint32_t>(units - whole * kScale), kPrecision);
  }
  return out;
}

// "%.*f" and "%*.*f", precision 0 to 6 (others through std::to_chars).
inline char* PutFixed(char* out, double value, int precision, int width = 0) {
  switch (precision) {
    case 0: return PutFixed<0>(out, value, width);
    case 1: return PutFixed<1>(out, value, width);
    case 2: return PutFixed<2>(out, value, width);
    case 3: return PutFixed<3>(out, value, width);
    case 4: return PutFixed<4>(out, value, width);
    case 5: return PutFixed<5>(out, value, width);
    case 6: return PutFixed<6>(out, value, width);
    default: {
      char digits[kFixedRoom];
      const auto length = static_cast<int>(PutFixedSlow(digits, value, precision) - digits);
      for (int i = length; i < width; ++i) *out++ = ' ';
      std::memcpy(out, digits, static_cast<size_t>(length));
      return out + length;
    }
  }
}

// Short pieces: a plain loop beats a call to memcpy.
inline char* Put(char* out, std::string_view piece) {
  if (piece.size() > 32) {
    std::memcpy(out, piece.data(), piece.size());
    return out + piece.size();
  }
  for (size_t i = 0; i < piece.size(); ++i) out[i] = piece[i];
  return out + piece.size();
}

inline char* PutRepeated(char* out, char c, size_t count) {
  std::memset(out, c, count);
  return out + count;
}

}  // namespace text

// A growing byte buffer that keeps its capacity between windows. Bulk rows
// reserve their largest size once and write through a pointer.
class TextBuffer {
 public:
  void Clear() { size_ = 0; }
  bool Empty() const { return size_ == 0; }
  size_t Size() const { return size_; }
  std::string_view View() const { return {bytes_.data(), size_}; }

  // Room for n more bytes; write them, then Commit the end.
  char* Reserve(size_t n) {
    if (bytes_.size() - size_ <= n) Grow(n + 1);  // a byte to spare: never null
    return bytes_.data() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<size_t>(end - bytes_.data()); }

  void Append(char c) { *Reserve(1) = c, ++size_; }
  void Append(std::string_view piece) { Commit(text::Put(Reserve(piece.size()), piece)); }
  // "%-*s": the text, then spaces up to `width` characters.
  void AppendPadded(std::string_view piece, size_t width) {
    Append(piece);
    if (piece.size() < width) AppendRepeated(' ', width - piece.size());
  }
  void AppendRepeated(char c, size_t count) { Commit(text::PutRepeated(Reserve(count), c, count)); }
  void AppendUnsigned(uint64_t value) { Commit(text::PutUnsigned(Reserve(text::kIntegerRoom), value)); }
  void AppendSigned(int64_t value) { Commit(text::PutSigned(Reserve(text::kIntegerRoom), value)); }
  void AppendFixed(double value, int precision) {
    Commit(text::PutFixed(Reserve(text::kFixedRoom), value, precision));
  }
  void AppendFixed(double value, int precision, int width) {
    Commit(text::PutFixed(Reserve(text::kFixedRoom + static_cast<size_t>(width > 0 ? width : 0)), value, precision, width));
  }

 private:
  void Grow(size_t n);

  std::vector<char> bytes_;
  size_t size_ = 0;
};

}  // namespace tamrisk
