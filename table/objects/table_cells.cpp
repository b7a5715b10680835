/*
 * Carries values between automation VARIANTs and dBase cells. normaliseCellValue reduces accepted
 * input to VT_I4, VT_R8 or VT_BSTR, and displayLength and writeCell branch on those three.
 * Measuring and writing share the helpers fixed and stringDecimals, so a change to number
 * formatting has to keep both in agreement.
 */
#include "table_cells.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "gv/frame/variant_values.h"

namespace gv::table::objects {
namespace {

// The first snprintf only measures. The string gets one extra character for the terminator the
// second call writes, which is then dropped: 2.5 with 2 decimals measures 4, allocates 5 and
// returns "2.50".
std::string fixed(double value, int decimals) {
  const int n = std::snprintf(nullptr, 0, "%.*f", decimals, value);
  if (n <= 0) return std::string();
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
  text.pop_back();
  return text;
}

// printf ignores a negative precision and prints six decimals, so negatives are raised to 0.
int stringDecimals(LONG precision) { return static_cast<int>(std::clamp<LONG>(precision, 0, 255)); }

}  // namespace

// out is initialised before any check, so it is VT_EMPTY whenever the result is false. On true the
// caller owns it and must clear it, since it may hold a string.
bool normaliseCellValue(const VARIANT& in, VARIANT& out) {
  VariantInit(&out);
  const bool byRef = (in.vt & VT_BYREF) != 0;
  if (byRef && !in.byref) return false;
  switch (in.vt & ~VT_BYREF) {
    case VT_I2:
      out.vt = VT_I4;
      out.lVal = byRef ? *in.piVal : in.iVal;
      return true;
    case VT_I4:
      out.vt = VT_I4;
      out.lVal = byRef ? *in.plVal : in.lVal;
      return true;
    case VT_R4:
      out.vt = VT_R8;
      out.dblVal = byRef ? *in.pfltVal : in.fltVal;
      return true;
    case VT_R8:
      out.vt = VT_R8;
      out.dblVal = byRef ? *in.pdblVal : in.dblVal;
      return true;
    case VT_BSTR: {
      const BSTR text = byRef ? *in.pbstrVal : in.bstrVal;
      // Copying by counted length keeps embedded null characters.
      BSTR copy = SysAllocStringLen(text, SysStringLen(text));
      if (!copy) throw std::bad_alloc();
      out.vt = VT_BSTR;
      out.bstrVal = copy;
      return true;
    }
    case VT_DATE:
      if (byRef) return false;
      // The fixed locale, with user overrides off, makes the text independent of the user's
      // regional settings.
      if (FAILED(VariantChangeTypeEx(&out, &in, LOCALE_EN_US, VARIANT_NOUSEROVERRIDE, VT_BSTR))) {
        VariantInit(&out);
        return false;
      }
      return true;
    default:
      return false;
  }
}

int writtenDecimals(LONG type, LONG precision) {
  if (type != gvDOUBLE) return 0;
  return static_cast<int>(std::clamp<LONG>(precision, 1, 255));
}

// Counts encoded bytes, not characters, because column widths are in bytes: "é" takes 2 in UTF-8
// but 1 in CP1252.
std::size_t displayLength(const VARIANT& value, LONG type, LONG precision, const dbase::TextEncoding& encoding) {
  switch (value.vt) {
    case VT_BSTR: return encoding.encode(gv::platform::bstrToUtf8(value.bstrVal)).size();
    case VT_I4: return std::to_string(value.lVal).size();
    // With precision 0, the value 7 measures 3 ("7.0") in a double column and 1 ("7") in a string
    // column.
    case VT_R8:
      // A double column writes at least one decimal; measuring with fewer
      // would leave the value too wide for its column and cut it.
      return fixed(value.dblVal, type == gvDOUBLE ? writtenDecimals(type, precision) : stringDecimals(precision))
          .size();
    default: return 0;
  }
}

bool writeCell(dbase::DbfBuilder& builder, int record, int field, LONG type, LONG precision, const VARIANT& value) {
  if (type == gvSTRING) {
    switch (value.vt) {
      case VT_BSTR: return builder.writeText(record, field, gv::platform::bstrToUtf8(value.bstrVal));
      case VT_I4: return builder.writeText(record, field, std::to_string(value.lVal));
      case VT_R8: return builder.writeText(record, field, fixed(value.dblVal, stringDecimals(precision)));
      default: return builder.writeText(record, field, "");
    }
  }
  if (type == gvDOUBLE) {
    double number = 0.0;
    // Other kinds, such as the VT_EMPTY of an absent cell, leave number at 0.0.
    if (value.vt == VT_BSTR || value.vt == VT_I4 || value.vt == VT_R8) gv::frame::variantToDouble(value, number);
    return builder.writeDouble(record, field, number);
  }
  // A double is truncated toward zero and written whole, beyond the 32-bit
  // range too (the column's width decides what fits).
  if (value.vt == VT_R8) return builder.writeDouble(record, field, std::isnan(value.dblVal) ? 0.0 : std::trunc(value.dblVal));
  std::int32_t number = 0;
  // VT_R8 has already returned above, so only text and VT_I4 are converted; the rest writes 0.
  if (value.vt == VT_BSTR || value.vt == VT_I4) gv::frame::variantToLong(value, number);
  return builder.writeInteger(record, field, number);
}

}  // namespace gv::table::objects
