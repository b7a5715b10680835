// Cell values between the automation world and the typed grids: a VARIANT
// or a double becomes a value of the grid's cell type, and a cell comes back
// as a VARIANT of that type (VT_R8 double, VT_R4 float, VT_I4 long, VT_I2
// short).
#pragma once

#include <cstdint>
#include <type_traits>

#include "gv/frame/variant_values.h"
#include "gv/platform/variant.h"

namespace gv::raster::objects {

// A value that was converted to double first (the shared number rules).
using gv::frame::cellFromDouble;

// A VARIANT converted straight to the cell type (the no-data value of a
// header on its way into a typed header). False for a type the conversion
// refuses.
template <typename T>
bool cellFromVariant(const VARIANT& value, T& out) {
  if constexpr (std::is_same_v<T, double>) {
    return gv::frame::variantToDouble(value, out);
  } else if constexpr (std::is_same_v<T, float>) {
    return gv::frame::variantToFloat(value, out);
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    return gv::frame::variantToLong(value, out);
  } else {
    static_assert(std::is_same_v<T, std::int16_t>);
    return gv::frame::variantToShort(value, out);
  }
}

// Writes value into an empty (or cleared) VARIANT as the cell type's VARIANT.
template <typename T>
void cellToVariant(T value, VARIANT* out) {
  VariantInit(out);
  if constexpr (std::is_same_v<T, double>) {
    out->vt = VT_R8;
    out->dblVal = value;
  } else if constexpr (std::is_same_v<T, float>) {
    out->vt = VT_R4;
    out->fltVal = value;
  } else if constexpr (std::is_same_v<T, std::int32_t>) {
    out->vt = VT_I4;
    out->lVal = value;
  } else {
    static_assert(std::is_same_v<T, std::int16_t>);
    out->vt = VT_I2;
    out->iVal = value;
  }
}

}  // namespace gv::raster::objects
