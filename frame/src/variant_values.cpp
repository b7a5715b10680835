/*
 * Converts a VARIANT to one of four numeric types in two steps: read() copies the value into a
 * Number tagged with its kind, and the variantTo functions apply their target's rule to that tag.
 * Direct and by-reference values are therefore told apart in one place. A refused value returns
 * false and leaves the output unchanged.
 */
#include "gv/frame/variant_values.h"

#include <cmath>
#include <limits>
#include <string>

namespace gv::frame {
namespace {

// The value of a VARIANT of one of the accepted types, by reference or not;
// kRefused for every other type.
struct Number {
  enum Kind { kShort, kLong, kFloat, kDouble, kText, kRefused } kind = kRefused;
  std::int16_t i2 = 0;
  std::int32_t i4 = 0;
  float r4 = 0;
  double r8 = 0;
  std::string text;
};

Number read(const VARIANT& value) {
  Number n;
  const bool byRef = (value.vt & VT_BYREF) != 0;
  // n still says kRefused here. Arrays are turned away before the mask below, which would strip
  // the flag and make an array of VT_I4 look like a single VT_I4.
  if ((value.vt & VT_ARRAY) != 0) return n;
  if (byRef && value.byref == nullptr) return n;
  switch (value.vt & VT_TYPEMASK) {
    case VT_I2:
      n.kind = Number::kShort;
      n.i2 = byRef ? *value.piVal : value.iVal;
      break;
    case VT_I4:
      n.kind = Number::kLong;
      n.i4 = byRef ? *value.plVal : value.lVal;
      break;
    case VT_R4:
      n.kind = Number::kFloat;
      n.r4 = byRef ? *value.pfltVal : value.fltVal;
      break;
    case VT_R8:
      n.kind = Number::kDouble;
      n.r8 = byRef ? *value.pdblVal : value.dblVal;
      break;
    case VT_BSTR:
      n.kind = Number::kText;
      n.text = gv::platform::bstrToUtf8(byRef ? *value.pbstrVal : value.bstrVal);
      break;
    default:
      break;
  }
  return n;
}

}  // namespace

bool variantToDouble(const VARIANT& value, double& out) {
  const Number n = read(value);
  switch (n.kind) {
    case Number::kShort: out = n.i2; return true;
    case Number::kLong: out = n.i4; return true;
    case Number::kFloat: out = n.r4; return true;
    case Number::kDouble: out = n.r8; return true;
    case Number::kText: out = parseLeadingDouble(n.text); return true;
    case Number::kRefused: break;
  }
  return false;
}

bool variantToFloat(const VARIANT& value, float& out) {
  // The local keeps out untouched when the source is refused.
  double wide = 0;
  if (!variantToDouble(value, wide)) return false;
  // Every accepted source is exact as a double, so one rounding to float
  // gives the nearest float.
  out = static_cast<float>(wide);
  return true;
}

bool variantToLong(const VARIANT& value, std::int32_t& out) {
  const Number n = read(value);
  switch (n.kind) {
    case Number::kShort: out = n.i2; return true;
    case Number::kLong: out = n.i4; return true;
    case Number::kFloat: out = truncateToLong(n.r4); return true;
    case Number::kDouble: out = truncateToLong(n.r8); return true;
    case Number::kText: out = parseLeadingLong(n.text); return true;
    case Number::kRefused: break;
  }
  return false;
}

bool variantToShort(const VARIANT& value, std::int16_t& out) {
  const Number n = read(value);
  switch (n.kind) {
    case Number::kShort: out = n.i2; return true;
    case Number::kLong: out = lowBits16(n.i4); return true;
    case Number::kFloat: out = truncateToShort(n.r4); return true;
    case Number::kDouble: out = truncateToShort(n.r8); return true;
    // Text saturates to 32 bits before the low bits are taken: "3000000000" becomes 2147483647 and
    // then -1. The same number as a VT_R8 is cut from its 64-bit value instead and gives 24064.
    case Number::kText: out = lowBits16(parseLeadingLong(n.text)); return true;
    case Number::kRefused: break;
  }
  return false;
}

}  // namespace gv::frame
