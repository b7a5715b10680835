/*
 * Narrows doubles and wide integers to smaller integer types without undefined behaviour. Doubles
 * pass through truncateTo64 first, then saturatedLong clamps the result or lowBits16 keeps its low
 * half-word.
 */
#include "gv/frame/number_rules.h"

#include <cmath>
#include <limits>

namespace gv::frame {

std::int64_t truncateTo64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; anything at or beyond it saturates.
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(value);
}

std::int32_t saturatedLong(long long value) {
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

std::int32_t truncateToLong(double value) { return saturatedLong(truncateTo64(value)); }

// 70000 is 0x11170, so 0x1170 remains and the result is 4464; 40000 has the sign bit set and
// becomes -25536.
std::int16_t lowBits16(std::int64_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint64_t>(value) & 0xFFFFu));
}

std::int16_t truncateToShort(double value) { return lowBits16(truncateTo64(value)); }

}  // namespace gv::frame
