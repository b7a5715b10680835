// The statistics a reader keeps while cells arrive in file order: the first
// value that is not no-data seeds both extremes (whatever it is, a NaN
// included), later values other than no-data replace the minimum when below
// it, else the maximum when above it. Runs of cells (the chunks a thread
// reads) are summed up on their own and merged in reading order, which gives
// the extremes of one pass over every cell bit for bit: of values that
// compare equal (0 and -0) the first one read is kept, as the per-cell rule
// keeps it.
#pragma once

#include <cstddef>
#include <limits>
#include <type_traits>

#include "cell_traits.h"

namespace gv::raster::detail {

template <typename T>
struct ReadExtremes {
  // The extremes of the run under the rule (seeded: a value other than
  // no-data was read).
  bool seeded = false;
  T minimum{}, maximum{};
  // The plain extremes of the values that are neither no-data nor NaN (the
  // first read of equal ones), for when the run follows a seeded one.
  bool any = false;
  T low{}, high{};

  void note(T v, T nd) {
    if (isNodata(v, nd)) return;
    if (!seeded) {
      seeded = true;
      minimum = maximum = v;
    } else if (v < minimum) {
      minimum = v;
    } else if (v > maximum) {
      maximum = v;
    }
    if (isNan(v)) return;
    if (!any) {
      any = true;
      low = high = v;
    } else {
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
  }

  // This run followed by next.
  void append(const ReadExtremes& next) {
    if (!seeded) {
      *this = next;
      return;
    }
    if (!next.any) return;
    if (next.low < minimum) minimum = next.low;
    if (next.high > maximum) maximum = next.high;
    if (!any) {
      any = true;
      low = next.low;
      high = next.high;
    } else {
      low = next.low < low ? next.low : low;
      high = next.high > high ? next.high : high;
    }
  }

  // The run of count cells, as note() over each would give it, in vector
  // lanes: the comparisons run as selects the compiler turns into vector
  // compares and blends.
  static ReadExtremes of(const T* cells, std::size_t count, T nd) {
    ReadExtremes run;
    std::size_t i = 0;
    while (i < count && isNodata(cells[i], nd)) ++i;
    if (i == count) return run;
    run.seeded = true;
    const T seed = cells[i];
    constexpr T kTop = std::is_floating_point_v<T> ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
    constexpr T kBottom = std::is_floating_point_v<T> ? -kTop : std::numeric_limits<T>::lowest();
    constexpr std::size_t kLanes = 16;
    const bool nanNodata = isNan(nd);
    T lo[kLanes], hi[kLanes];
    for (std::size_t k = 0; k < kLanes; ++k) {
      lo[k] = kTop;
      hi[k] = kBottom;
    }
    const std::size_t first = i;
    // A no-data cell stands in as the top for the minimum and the bottom for
    // the maximum, which leaves them as they were; a NaN never wins a
    // comparison, so only a NaN no-data needs a test of its own. Each lane
    // is then a compare, two selects, a minimum and a maximum.
    const auto lanes = [&](auto skip) {
      for (; i + kLanes <= count; i += kLanes) {
        for (std::size_t k = 0; k < kLanes; ++k) {
          const T v = cells[i + k];
          const bool nodata = skip(v);
          const T low = nodata ? kTop : v;
          const T high = nodata ? kBottom : v;
          lo[k] = low < lo[k] ? low : lo[k];
          hi[k] = high > hi[k] ? high : hi[k];
        }
      }
    };
    if (nanNodata) {
      lanes([](T v) { return v != v; });
    } else {
      lanes([nd](T v) { return v == nd; });
    }
    T low = kTop, high = kBottom;
    for (std::size_t k = 0; k < kLanes; ++k) {
      low = lo[k] < low ? lo[k] : low;
      high = hi[k] > high ? hi[k] : high;
    }
    for (; i < count; ++i) {
      const T v = cells[i];
      if (isNodata(v, nd) || isNan(v)) continue;
      low = v < low ? v : low;
      high = v > high ? v : high;
    }
    // Some value was neither no-data nor NaN exactly when the extremes met
    // one (an infinity included).
    if (low <= high) {
      run.any = true;
      // The lanes lose the order of values that compare equal: a zero
      // extreme takes the sign of the first zero read.
      if constexpr (std::is_floating_point_v<T>) {
        if (low == 0 || high == 0) {
          T zero = 0;
          for (std::size_t j = first; j < count; ++j) {
            if (cells[j] == 0 && !isNodata(cells[j], nd)) {
              zero = cells[j];
              break;
            }
          }
          if (low == 0) low = zero;
          if (high == 0) high = zero;
        }
      }
      run.low = low;
      run.high = high;
    }
    if (isNan(seed)) {
      run.minimum = run.maximum = seed;  // a NaN seed stays: nothing compares with it
    } else {
      run.minimum = run.low;
      run.maximum = run.high;
    }
    return run;
  }
};

}  // namespace gv::raster::detail
