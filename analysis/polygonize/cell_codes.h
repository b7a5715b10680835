// The codes of a class grid's values (working_codes.h): built while the
// grid is read, then asked for the narrowest integer type that holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "polygonize/working_codes.h"

namespace gv::analysis::polygonize {

class CellCodes {
 public:
  explicit CellCodes(double nodata) : nodata_(nodata) {}

  // The code of v; every not-a-number cell gets a code of its own.
  std::int32_t of(double v) {
    // Class grids are runs of one value: the last one answers most cells.
    if (v == last_) return lastCode_;
    const std::int32_t code = lookUp(v);
    last_ = v;
    lastCode_ = code;
    return code;
  }
  // The value of a code of 0 or more.
  double valueOf(std::int32_t code) const { return values_[static_cast<std::size_t>(code)]; }

  // The number of bytes (1, 2 or 4) a code of this grid needs.
  int bytesPerCode() const;

 private:
  std::int32_t lookUp(double v);
  std::int32_t newNegative();

  double nodata_;
  double last_ = std::numeric_limits<double>::quiet_NaN();  // equal to nothing
  std::int32_t lastCode_ = 0;
  std::unordered_map<double, std::int32_t> known_;
  std::vector<double> values_;
  std::int64_t negatives_ = 0;
};

}  // namespace gv::analysis::polygonize
