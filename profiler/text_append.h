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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrisk {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

// Writers into a caller's buffer; each returns the end of what it wrote and
// writes numbers as printf would, byte for byte.
namespace text {

constexpr size_t kIntegerRoom = 20;  // "%llu" / "%lld" of any 64-bit value
constexpr size_t kFixedRoom = 330;   // "%.*f" of any double, precision up to 6

// "%.*f" through std::to_chars (correctly rounded, as printf is); infinities
// and NaNs through the C library's own snprintf.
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

// The four decimal digits of every value below 10^4 (leading zeros included)
// as ASCII bytes, the first digit in the lowest byte.
struct FourDigitTable {
  uint32_t digits[10000];
  constexpr FourDigitTable() : digits() {
    for (uint32_t i = 0; i < 10000; ++i)
      digits[i] = (0x30 + i / 1000) | (0x30 + i / 100 % 10) << 8 | (0x30 + i / 10 % 10) << 16 | (0x30 + i % 10) << 24;
  }
};
inline constexpr FourDigitTable kFourDigits;

// The eight decimal digits of a value below 10^8 (leading zeros included) as
// ASCII bytes, the first digit in the lowest byte: two looks into a table of
// 40 KB, no branch on the number of digits.
inline uint64_t EightDigits(uint32_t value) {
  const uint32_t high = value / 10000;
  return kFourDigits.digits[high] | static_cast<uint64_t>(kFourDigits.digits[value - high * 10000]) << 32;
}

// The last `count` (1 to 8) digits of a value below 10^8, leading zeros
// included; writes 8 bytes, returns out + count.
inline char* PutLastDigits(char* out, uint32_t value, int count) {
  const uint64_t digits = EightDigits(value) >> (8 * (8 - count));
  std::memcpy(out, &digits, 8);
  return out + count;
}

// Leading zeros of EightDigits(value), at most `most` (0 to 7) of them: the
// digits' values are the bytes less '0', the first in the lowest byte, so the
// zero bytes at the bottom count them; a bit set in byte `most` stops the count.
inline int LeadingZeroDigits(uint64_t eightDigits, int most) {
  const uint64_t values = eightDigits - 0x3030303030303030ull;  // no borrow: every byte is '0' to '9'
  return std::countr_zero(values | (1ull << (8 * most))) >> 3;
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

// ",%llu" for each of sixteen values (a histogram's columns); at most 16 *
// (kIntegerRoom + 1) bytes. When every value is a single digit, as most of a
// window's buckets are, the 32 bytes are made at once: the values narrowed to
// bytes, each behind a comma. Below 10^8 each, the columns are written without
// a branch on their lengths (used and unused buckets follow no pattern).
inline char* PutCommaUnsigned16(char* out, const uint64_t (&values)[16]) {
  // A value is below 10 exactly when (value + 6) | value is below 16 (the
  // value's own bits catch a sum that wraps).
  uint64_t any = 0, pastNine = 0;
  for (uint64_t value : values) {
    any |= value;
    pastNine |= (value + 6) | value;
  }
#if defined(__SSE2__)
  if (pastNine < 16) {
    const auto load = [&values](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i)); };
    // Below 10, each 64-bit value's 32-bit and 16-bit halves narrow without
    // saturating: bytes v0 0 v1 0 ... v7 0, then the same for v8 to v15.
    const __m128i low = _mm_packus_epi16(_mm_packs_epi32(load(0), load(2)), _mm_packs_epi32(load(4), load(6)));
    const __m128i high = _mm_packus_epi16(_mm_packs_epi32(load(8), load(10)), _mm_packs_epi32(load(12), load(14)));
    // Moved up a byte: 0 v0 0 v1 ..., then ',' and '0' added.
    const __m128i commaDigit = _mm_set1_epi16(static_cast<short>(',' | ('0' << 8)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_add_epi8(_mm_slli_si128(low, 1), commaDigit));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_add_epi8(_mm_slli_si128(high, 1), commaDigit));
    return out + 32;
  }
#endif
  if (any < (1u << 26)) {  // so each is below 10^8: no branch on a value's length
    for (uint64_t value : values) {
      const uint64_t digits = EightDigits(static_cast<uint32_t>(value));
      const int zeros = LeadingZeroDigits(digits, 7);
      const uint64_t kept = digits >> (8 * zeros);
      *out = ',';
      std::memcpy(out + 1, &kept, 8);
      out += 9 - zeros;
    }
    return out;
  }
  for (uint64_t value : values) {
    *out++ = ',';
    out = PutUnsigned(out, value);
  }
  return out;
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
// units, when that is certain in double arithmetic: a value in
// [0, 2^51 / 10^kPrecision) whose scaled value is further from a tie than
// scaled * 2^-kMarginBits (2^-51 for a value that is itself what is printed).
template <int kPrecision, int kMarginBits = 51>
inline bool RoundedUnits(double value, uint64_t& units) {
  static_assert(kPrecision >= 0 && kPrecision <= 6);
  static_assert(kMarginBits >= 40 && kMarginBits <= 51);
  constexpr double kScale = kPrecision == 0 ? 1 : kPrecision == 1 ? 10 : kPrecision == 2 ? 100 : kPrecision == 3 ? 1e3
                          : kPrecision == 4 ? 1e4 : kPrecision == 5 ? 1e5 : 1e6;
  constexpr double kMargin = 1.0 / static_cast<double>(1ull << kMarginBits);
  // As bit patterns, negative values (-0 too), infinities and NaNs all compare
  // above the limit: one comparison leaves them and huge values to the slow way.
  constexpr double kLimit = 0x1p51 / kScale;
  if (std::bit_cast<uint64_t>(value) >= std::bit_cast<uint64_t>(kLimit)) return false;
  const double scaled = value * kScale;
  // Added to 2^52, the scaled value is rounded to the nearest integer, which
  // the low bits then hold: no conversion on the way to the digits.
  const double shifted = scaled + 0x1p52;
  units = std::bit_cast<uint64_t>(shifted) - std::bit_cast<uint64_t>(0x1p52);
  // What the rounding took off, exactly (|rest| <= 1/2). The product's own
  // rounding error is at most half an ulp of `scaled` (below scaled * 2^-53):
  // further than the margin (4 times that or more) from a tie, the exact
  // product rounds the same way.
  const double rest = scaled - (shifted - 0x1p52);
  return 0.5 - std::fabs(rest) > scaled * kMargin;
}

// "%*.*f" of what RoundedUnits could not round, through std::to_chars.
inline char* PutFixedPadded(char* out, double value, int precision, int width) {
  char digits[kFixedRoom];
  const auto length = static_cast<int>(PutFixedSlow(digits, value, precision) - digits);
  for (int i = length; i < width; ++i) *out++ = ' ';
  std::memcpy(out, digits, static_cast<size_t>(length));
  return out + length;
}

// "%*.*f" of `value` as RoundedUnits<kPrecision, kMarginBits> rounds it, or
// else whatever `otherwise(out)` writes.
//
// The units' last eight digits come from one EightDigits with the point put
// in by shifts: a 9-byte field, "ddddddd.d" to "dd.dddddd" (its leading zeros
// before the units digit as spaces where the width covers them, else left
// out), behind the digits of units / 10^8 when there are any. No branch on the
// number of digits, and a row of "%9.3f" columns moves 9 bytes a column.
template <int kPrecision, int kMarginBits, typename Otherwise>
inline char* PutRoundedFixed(char* out, double value, int width, Otherwise otherwise) {
  uint64_t units;
  if (!RoundedUnits<kPrecision, kMarginBits>(value, units)) [[unlikely]] return otherwise(out);
  if constexpr (kPrecision == 0) {
    for (int i = DigitCount(units); i < width; ++i) *out++ = ' ';
    return PutUnsigned(out, units);
  } else {
    // Digit bytes 0 to 7 - kPrecision go before the point, the others after it
    // (the last of them as a ninth byte).
    constexpr int kWholeBytes = 8 - kPrecision;
    constexpr uint64_t kWhole = (1ull << (8 * kWholeBytes)) - 1;
    const auto withPoint = [](uint64_t digits) {
      return (digits & kWhole) | (uint64_t{'.'} << (8 * kWholeBytes)) | ((digits & ~kWhole) << 8);
    };
    if (units < 100000000) [[likely]] {
      const uint64_t digits = EightDigits(static_cast<uint32_t>(units));
      const uint64_t field = withPoint(digits);
      const char last = static_cast<char>(digits >> 56);
      // The units digit stays: zeros only before it.
      const int zeros = LeadingZeroDigits(digits, kWholeBytes - 1);
      if (width >= 9) {
        for (int i = 9; i < width; ++i) *out++ = ' ';
        const uint64_t spaces = (1ull << (8 * zeros)) - 1;  // zeros < 8
        const uint64_t padded = (field & ~spaces) | (0x2020202020202020ull & spaces);
        std::memcpy(out, &padded, 8);
        out[8] = last;
        return out + 9;
      }
      for (int i = 9 - zeros; i < width; ++i) *out++ = ' ';
      const uint64_t kept = field >> (8 * zeros);
      std::memcpy(out, &kept, 8);
      out[8 - zeros] = last;  // over a byte the shift left empty
      return out + 9 - zeros;
    }
    const uint64_t high = units / 100000000;  // below 2^51 / 10^8: at most eight digits
    const uint64_t digits = EightDigits(static_cast<uint32_t>(units - high * 100000000));
    const uint64_t field = withPoint(digits);
    for (int i = DigitCount(high) + 9; i < width; ++i) *out++ = ' ';
    out = PutUnsigned(out, high);
    std::memcpy(out, &field, 8);
    out[8] = static_cast<char>(digits >> 56);
    return out + 9;
  }
}

// "%*.*f" with a fixed precision (width 0: "%.*f"): never cut; at most
// max(width, kFixedRoom) bytes, max(width, 24) for report values.
template <int kPrecision>
inline char* PutFixed(char* out, double value, int width = 0) {
  return PutRoundedFixed<kPrecision, 51>(out, value, width,
                                         [=](char* at) { return PutFixedPadded(at, value, kPrecision, width); });
}

// "%*.*f" of `exact()`, given an estimate of it within 60 ulps (a relative
// 120 * 2^-53): a report's quotient and its product by a reciprocal, which
// saves the division. Printed from the estimate where no tie is within a
// relative 2^-46 of it (then both round the same way), else from exact(): the
// bytes are those of the exact value either way.
template <int kPrecision, typename Exact>
inline char* PutFixedNear(char* out, double estimate, int width, Exact exact) {
  return PutRoundedFixed<kPrecision, 46>(out, estimate, width,
                                         [&](char* at) { return PutFixed<kPrecision>(at, exact(), width); });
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
    default: return PutFixedPadded(out, value, precision, width);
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
