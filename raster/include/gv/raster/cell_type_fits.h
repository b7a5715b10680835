// The smallest cell type that holds values exactly: what a run of values
// still allows (short, long, float), the rule for every value that is kept
// in a grid, whether it is checked by the grid engine over its cells or by
// a client over rows it fetched. A value fits float when the float nearest
// it, written in its shortest text, reads back as the value, so a float
// grid writes the same ASCII text as a double grid.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "gv/raster/float_text_exactness.h"
#include "gv/raster/types.h"

namespace gv::raster {

// The flags only ever go from true to false, so runs of values merge in any
// order.
struct CellTypeFits {
  bool shortType = true;
  bool longType = true;
  bool floatType = true;

  void note(double v) {
    // Whole and in the long range (NaN fails the comparisons); -0 is not
    // whole, as no integer cell keeps its sign.
    const bool whole = v >= -2147483648.0 && v <= 2147483647.0 &&
                       static_cast<double>(static_cast<std::int32_t>(v)) == v && !(v == 0.0 && std::signbit(v));
    if (!whole) {
      shortType = false;
      longType = false;
    } else if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max()) {
      shortType = false;
    }
    // A whole number up to 2^24 is a float and its shortest text is itself.
    if (floatType && !(whole && std::fabs(v) <= 16777216.0)) floatType = floatTextReadsBack(v);
  }

  // note(v) for v read from a plain decimal text, digits 10^-scale, where
  // fraction says whether a digit after the point is not zero. Such a v is
  // no whole number (a text of at most 2^53 as digits lies further from
  // every integer than half a double step), and the float test starts from
  // the digits.
  void noteDecimal(double v, std::uint64_t digits, int scale, bool fraction) {
    if (!fraction) {
      note(v);
      return;
    }
    shortType = false;
    longType = false;
    if (floatType) floatType = floatTextReadsBackOfDecimal(v, digits, scale);
  }

  void merge(const CellTypeFits& other) {
    shortType = shortType && other.shortType;
    longType = longType && other.longType;
    floatType = floatType && other.floatType;
  }

  // Nothing smaller than type is possible any more.
  bool allowsNothingBelow(DATA_TYPE type) const {
    switch (type) {
      case SHORT_TYPE: return true;
      case LONG_TYPE:
      case FLOAT_TYPE: return !shortType;  // long and float cells take the same room
      default: return !shortType && !longType && !floatType;
    }
  }
};

// Whether cells of type T hold every value fits has seen exactly.
template <typename T>
bool holdsExactly(const CellTypeFits& fits) {
  if constexpr (std::is_same_v<T, double>) {
    return true;
  } else if constexpr (std::is_same_v<T, float>) {
    return fits.floatType;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return fits.longType;
  } else {
    static_assert(std::is_same_v<T, std::int16_t>, "cells are double, float, long or short");
    return fits.shortType;
  }
}

// The smallest type fits allows, never wider than current (a grid's own
// type holds every value it has): short before long before float.
inline DATA_TYPE smallestTypeAllowed(const CellTypeFits& fits, DATA_TYPE current) {
  if (current == SHORT_TYPE || fits.shortType) return SHORT_TYPE;
  if (current == LONG_TYPE || current == FLOAT_TYPE) return current;
  if (fits.longType) return LONG_TYPE;
  if (fits.floatType) return FLOAT_TYPE;
  return DOUBLE_TYPE;
}

// fits after count more cells of a grid of type current, stopping once
// nothing below current is possible. Past the whole numbers only the float
// test is left, in a loop of its own; cells narrower than double are floats
// already.
template <typename T>
CellTypeFits checkCells(const T* cells, std::size_t count, CellTypeFits fits, DATA_TYPE current) {
  std::size_t i = 0;
  for (; i < count && (fits.shortType || fits.longType); ++i) {
    if (fits.allowsNothingBelow(current)) return fits;
    fits.note(static_cast<double>(cells[i]));
  }
  if constexpr (std::is_same_v<T, double>) {
    if (current != DOUBLE_TYPE) return fits;
    for (; i < count && fits.floatType; ++i) fits.floatType = floatTextReadsBack(cells[i]);
  }
  return fits;
}

}  // namespace gv::raster
