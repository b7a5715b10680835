// The smallest cell type that holds every value of a grid exactly, so that
// `gv convert` without --type writes no more bytes than the data needs.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "grid_client.h"

namespace gv::cli {
namespace {

// What a value still allows; the flags only ever go from true to false.
struct Fits {
  bool shortType = true;
  bool longType = true;
  bool floatType = true;

  void note(double v) {
    const bool whole = std::isfinite(v) && v == std::trunc(v) && !(v == 0.0 && std::signbit(v));
    if (!whole || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
      shortType = false;
    if (!whole || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      longType = false;
    if (floatType && !whole) floatType = roundTripsThroughFloat(v);
    if (floatType && whole) floatType = std::fabs(v) <= 16777216.0 || roundTripsThroughFloat(v);
  }

  // The float nearest v, written in its shortest text, reads back as v: a
  // float grid writes the same text as the double grid.
  static bool roundTripsThroughFloat(double v) {
    if (std::isnan(v) || std::isinf(v)) return true;
    if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
    const float f = static_cast<float>(v);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    double back = 0;
    std::from_chars(text, end, back);
    return back == v;
  }

  bool allowsNothingBelow(gvDataType type) const {
    switch (type) {
      case gvShort: return true;
      case gvLong:
      case gvFloat: return !shortType;  // long and float cells take the same room
      default: return !shortType && !longType && !floatType;
    }
  }
};

double numberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace

gvDataType smallestExactType(IgvGrid* grid, gvDataType current) {
  if (current == gvShort) return gvShort;
  gv::platform::ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  if (!header) return current;
  LONG cols = 0, rows = 0;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  gv::platform::Variant nodata;
  header->get_NodataValue(nodata.get());
  Fits fits;
  fits.note(numberOf(*nodata.get()));
  VARIANT value;
  VariantInit(&value);
  for (LONG row = 0; row < rows && !fits.allowsNothingBelow(current); ++row) {
    for (LONG col = 0; col < cols; ++col) {
      grid->get_Value(col, row, &value);
      fits.note(numberOf(value));
      VariantClear(&value);
    }
  }
  // Never wider than the grid already is: its own type holds every value.
  if (fits.shortType) return gvShort;
  if (current == gvLong || current == gvFloat) return current;
  if (fits.longType) return gvLong;
  if (fits.floatType) return gvFloat;
  return gvDouble;
}

}  // namespace gv::cli
