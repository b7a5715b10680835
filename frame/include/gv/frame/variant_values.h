// Numbers that arrive as VARIANTs: cell values, clear and initial values,
// no-data values. One conversion for every library:
//
//   source type           to double / float        to long / short
//   VT_I2, VT_I4          exact / nearest float    exact; short keeps the low
//                                                  16 bits of a VT_I4
//   VT_R4, VT_R8          exact / nearest float    truncated toward zero;
//                                                  short keeps the low 16 bits
//   VT_BSTR               C atof rules on the      C atoi rules on the UTF-8
//                         UTF-8 text (leading      text; short keeps the low
//                         number, else 0)          16 bits
//   VT_BYREF forms of the five types above: as the value they refer to.
//   Any other type: the conversion fails and the output is untouched.
// A null BSTR is the empty text and so converts to 0.
//
// No conversion has undefined behaviour: a double beyond the 32-bit range
// saturates at its ends when it becomes a long, a short takes the low 16
// bits of the value truncated to 64 bits (saturated), NaN becomes 0, and a
// text number beyond the 32-bit range saturates like the double does.
#pragma once

#include <cstdint>
#include <string_view>

#include "gv/frame/leading_numbers.h"
#include "gv/frame/number_rules.h"
#include "gv/platform/variant.h"

namespace gv::frame {

bool variantToDouble(const VARIANT& value, double& out);
bool variantToFloat(const VARIANT& value, float& out);
bool variantToLong(const VARIANT& value, std::int32_t& out);
bool variantToShort(const VARIANT& value, std::int16_t& out);

// parseLeadingDouble and parseLeadingLong (C atof and atoi rules) are in
// gv/frame/leading_numbers.h.

}  // namespace gv::frame
