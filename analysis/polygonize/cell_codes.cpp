#include "polygonize/cell_codes.h"

#include <cmath>
#include <limits>
#include <new>

namespace gv::analysis::polygonize {

std::int32_t CellCodes::newNegative() {
  // Beyond 2^31 distinct negative values the codes would not fit: such a
  // grid could not be held anyway.
  if (negatives_ >= std::numeric_limits<std::int32_t>::max() + std::int64_t{kFirstNegative}) throw std::bad_alloc();
  return static_cast<std::int32_t>(kFirstNegative - negatives_++);
}

std::int32_t CellCodes::lookUp(double v) {
  if (v == nodata_) return kNodata;
  if (v == kBorderValue) return kBorder;
  if (v == kDoubleBorderValue) return kDoubleBorder;
  if (v == kJunctionValue) return kJunction;
  if (v == kCurrentBorderValue) return kCurrentBorder;
  if (v == kCurrentRegionValue) return kCurrentRegion;
  // Not-a-number equals nothing, not even another not-a-number cell: each
  // such cell has a code of its own, as comparing the values would give.
  if (std::isnan(v)) return newNegative();
  const auto found = known_.find(v);
  if (found != known_.end()) return found->second;
  std::int32_t code;
  if (v >= 0) {
    if (values_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) throw std::bad_alloc();
    code = static_cast<std::int32_t>(values_.size());
    values_.push_back(v);
  } else {
    code = newNegative();
  }
  known_.emplace(v, code);
  return code;
}

int CellCodes::bytesPerCode() const {
  const auto fits = [&](std::int64_t low, std::int64_t high) {
    return static_cast<std::int64_t>(values_.size()) - 1 <= high && kFirstNegative - negatives_ + 1 >= low;
  };
  if (fits(std::numeric_limits<std::int8_t>::min(), std::numeric_limits<std::int8_t>::max())) return 1;
  if (fits(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max())) return 2;
  return 4;
}

}  // namespace gv::analysis::polygonize
