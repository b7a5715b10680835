// What differs between the four cell types, written once: the binary type
// code, the size of a cell in a binary file, and how a value is read from and
// written to text.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>
#include <type_traits>

#include "gv/raster/types.h"

namespace gv::raster::detail {

template <typename T>
struct cell_traits;

template <>
struct cell_traits<double> {
  static constexpr DATA_TYPE kDataType = DOUBLE_TYPE;
};
template <>
struct cell_traits<float> {
  static constexpr DATA_TYPE kDataType = FLOAT_TYPE;
};
template <>
struct cell_traits<std::int32_t> {
  static constexpr DATA_TYPE kDataType = LONG_TYPE;
};
template <>
struct cell_traits<std::int16_t> {
  static constexpr DATA_TYPE kDataType = SHORT_TYPE;
};

// NaN test that compiles to a plain compare (and to false for integers).
template <typename T>
constexpr bool isNan(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return v != v;
  } else {
    (void)v;
    return false;
  }
}

// Whether v is the no-data value nd. A NaN no-data value (GDAL writes
// "NODATA_value nan") matches every NaN cell, which == never does.
template <typename T>
constexpr bool isNodata(T v, T nd) {
  if constexpr (std::is_floating_point_v<T>) {
    return v == nd || (std::isnan(nd) && std::isnan(v));
  } else {
    return v == nd;
  }
}

// Binary header size: 554 bytes of fixed fields and texts plus the no-data
// value, which has the size of a cell (556 short, 558 long/float, 562 double).
template <typename T>
constexpr std::int64_t binaryHeaderSize() {
  return 554 + static_cast<std::int64_t>(sizeof(T));
}

// What a plain decimal text says besides its value: its digits as a whole
// number, how many of them come after the point, and whether one of those
// is not zero.
struct PlainDecimal {
  std::uint64_t digits = 0;
  int scale = 0;
  bool fraction = false;
};

// The plain decimal at first ("-123.45", no exponent), read up to the first
// character that is no part of it, when its digits, read as a whole number
// m, and its k digits after the point are exact in V: then m / 10^k is one
// correctly rounded IEEE division, the same value from_chars gives. The end
// of the number, or null where the text there is of any other form
// (from_chars takes it).
template <typename V>
const char* readPlainDecimal(const char* first, const char* last, V& value, PlainDecimal& decimal) {
  constexpr std::uint64_t kMaxMantissa = std::is_same_v<V, float> ? (std::uint64_t{1} << 24) : (std::uint64_t{1} << 53);
  constexpr int kMaxScale = std::is_same_v<V, float> ? 10 : 22;
  static constexpr V kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                  1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = first != last && *first == '-';
  const char* const whole = first + (negative ? 1 : 0);
  const char* p = whole;
  std::uint64_t mantissa = 0;  // wraps beyond 19 digits, which are refused below
  while (p != last && static_cast<unsigned>(*p - '0') < 10u) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  const long wholeDigits = p - whole;
  long scale = 0;
  bool fraction = false;
  if (p != last && *p == '.') {
    const char* const point = ++p;
    while (p != last && static_cast<unsigned>(*p - '0') < 10u) {
      const unsigned digit = static_cast<unsigned>(*p++ - '0');
      fraction = fraction || digit != 0;
      mantissa = mantissa * 10 + digit;
    }
    scale = p - point;
    if (scale == 0) return nullptr;
  }
  if (wholeDigits == 0 || wholeDigits + scale > 19 || mantissa > kMaxMantissa || scale > kMaxScale) return nullptr;
  const V magnitude = static_cast<V>(mantissa) / kPowers[scale];
  value = negative ? -magnitude : magnitude;
  decimal = PlainDecimal{mantissa, static_cast<int>(scale), fraction};
  return p;
}

// The whole token [first, last) as a plain decimal (readPlainDecimal);
// false when it is of any other form.
template <typename V>
bool parsePlainDecimal(const char* first, const char* last, V& value) {
  PlainDecimal decimal;
  return readPlainDecimal(first, last, value, decimal) == last;
}

// Parses the whole token as a value of type V: a leading '+' is allowed,
// anything left over after the number makes the token invalid (so "1.5" is
// no integer). Floating values accept what std::from_chars accepts in the
// general format (including inf and nan); out-of-range values are invalid.
template <typename V>
bool parseNumber(std::string_view token, V& value) {
  const char* first = token.data();
  const char* last = first + token.size();
  if (first != last && *first == '+' && last - first > 1 && first[1] != '-' && first[1] != '+') {
    ++first;
  }
  if (first == last) return false;
  std::from_chars_result result;
  if constexpr (std::is_floating_point_v<V>) {
    if (parsePlainDecimal(first, last, value)) return true;
    result = std::from_chars(first, last, value, std::chars_format::general);
  } else {
    result = std::from_chars(first, last, value, 10);
  }
  return result.ec == std::errc() && result.ptr == last;
}

// Longest text formatNumber can produce for any V (a double in the shortest
// round-trip form needs at most 24 characters).
inline constexpr int kMaxNumberText = 32;

// Writes value at out in the shortest text that reads back to the same value
// of type V (integers in decimal) and returns the end of the text. out must
// have room for kMaxNumberText characters.
template <typename V>
char* formatNumber(char* out, V value) {
  return std::to_chars(out, out + kMaxNumberText, value).ptr;
}

}  // namespace gv::raster::detail
