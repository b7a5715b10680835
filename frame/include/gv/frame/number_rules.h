// How a double becomes a cell of another type, for every library and the
// grid engine alike: the nearest float; long and short truncated toward
// zero, long saturating at the 32-bit range, short keeping the low 16 bits of
// the value truncated to 64 bits (saturated); NaN becomes 0. No conversion
// has undefined behaviour.
#pragma once

#include <cstdint>
#include <type_traits>

namespace gv::frame {

std::int64_t truncateTo64(double value);
std::int32_t truncateToLong(double value);
std::int16_t truncateToShort(double value);
// Two's complement low 16 bits: 70000 becomes 4464.
std::int16_t lowBits16(std::int64_t value);
std::int32_t saturatedLong(long long value);

// A value that arrived as a double, as a cell of type T.
template <typename T>
T cellFromDouble(double value) {
  if constexpr (std::is_same_v<T, double>) {
    return value;
  } else if constexpr (std::is_same_v<T, float>) {
    return static_cast<float>(value);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return truncateToLong(value);
  } else {
    static_assert(std::is_same_v<T, std::int16_t>, "cells are double, float, long or short");
    return truncateToShort(value);
  }
}

}  // namespace gv::frame
