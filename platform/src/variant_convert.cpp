// VariantChangeType: conversions between the value types of a VARIANT.
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "gv/platform/variant.h"

namespace {

using gv::platform::utf16ToUtf8;

// A number taken from a source VARIANT on its way to the target type.
struct Number {
  bool integral;
  int64_t integer;  // when integral
  double real;      // otherwise
  // VT_BOOL sources convert to integer types by truncation, as in the
  // automation world: VARIANT_TRUE becomes 255 as VT_UI1.
  bool wraps;

  static Number ofInteger(int64_t v, bool wraps = false) { return {true, v, 0.0, wraps}; }
  static Number ofReal(double v) { return {false, 0, v, false}; }
  double asReal() const { return integral ? static_cast<double>(integer) : real; }
  bool isZero() const { return integral ? integer == 0 : real == 0.0; }
};

// Day numbers of 1 January 100 and the day after 31 December 9999.
constexpr double kDateLow = -657435.0;
constexpr double kDateHigh = 2958466.0;

bool isIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool isNumericType(VARTYPE vt) {
  return isIntegerType(vt) || vt == VT_R4 || vt == VT_R8 || vt == VT_DATE || vt == VT_BOOL;
}

bool isValidTarget(VARTYPE vt) {
  if (vt & VT_ARRAY) {
    const VARTYPE element = vt & ~VT_ARRAY;
    return element == VT_VARIANT || (element != VT_EMPTY && element != VT_NULL && isValidTarget(element));
  }
  return vt == VT_EMPTY || vt == VT_NULL || vt == VT_BSTR || vt == VT_ERROR || vt == VT_UNKNOWN ||
         vt == VT_DISPATCH || vt == VT_CY || isNumericType(vt);
}

std::pair<int64_t, int64_t> integerRange(VARTYPE vt) {
  switch (vt) {
    case VT_I1: return {INT8_MIN, INT8_MAX};
    case VT_UI1: return {0, UINT8_MAX};
    case VT_I2: return {INT16_MIN, INT16_MAX};
    case VT_UI2: return {0, UINT16_MAX};
    case VT_I4: case VT_INT: return {INT32_MIN, INT32_MAX};
    default: return {0, UINT32_MAX};  // VT_UI4, VT_UINT
  }
}

int64_t integerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return static_cast<signed char>(v.cVal);
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    case VT_BOOL: return v.boolVal;
    default: return 0;
  }
}

// Stores value (already in range, or meant to wrap) as integer type vt.
void storeInteger(VARIANT& out, VARTYPE vt, int64_t value) {
  switch (vt) {
    case VT_I1: out.cVal = static_cast<char>(static_cast<signed char>(value)); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(value); break;
    case VT_I2: out.iVal = static_cast<SHORT>(value); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(value); break;
    case VT_I4: out.lVal = static_cast<LONG>(value); break;
    case VT_INT: out.intVal = static_cast<INT>(value); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(value); break;
    default: out.uintVal = static_cast<UINT>(value); break;  // VT_UINT
  }
  out.vt = vt;
}

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4), with
// no dependence on the floating-point rounding mode in effect.
double roundHalfEven(double x) {
  double lower = std::floor(x);
  double fraction = x - lower;  // exact
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(lower, 2.0) != 0.0)) lower += 1.0;
  return lower;
}

HRESULT storeNumber(const Number& n, VARTYPE vt, VARIANT& out) {
  switch (vt) {
    case VT_BOOL:
      out.boolVal = n.isZero() ? VARIANT_FALSE : VARIANT_TRUE;
      break;
    case VT_R4: {
      const double wide = n.asReal();
      const float narrow = static_cast<float>(wide);
      if (std::isinf(narrow) && !std::isinf(wide)) return DISP_E_OVERFLOW;
      out.fltVal = narrow;
      break;
    }
    case VT_R8:
      out.dblVal = n.asReal();
      break;
    case VT_DATE: {
      const double day = n.asReal();
      if (!(day > kDateLow && day < kDateHigh)) return DISP_E_OVERFLOW;
      out.date = day;
      break;
    }
    default: {
      const auto [low, high] = integerRange(vt);
      if (n.integral) {
        if (!n.wraps && (n.integer < low || n.integer > high)) return DISP_E_OVERFLOW;
        storeInteger(out, vt, n.integer);
      } else {
        const double rounded = roundHalfEven(n.real);
        // NaN and infinities fail the comparison as well.
        if (!(rounded >= static_cast<double>(low) && rounded <= static_cast<double>(high))) return DISP_E_OVERFLOW;
        storeInteger(out, vt, static_cast<int64_t>(rounded));
      }
      return S_OK;
    }
  }
  out.vt = vt;
  return S_OK;
}

// ---- text to number ----

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string trimmedText(BSTR text) {
  std::string utf8 = utf16ToUtf8(gv::platform::bstrView(text));
  std::size_t begin = 0, end = utf8.size();
  while (begin < end && isSpace(utf8[begin])) ++begin;
  while (end > begin && isSpace(utf8[end - 1])) --end;
  return utf8.substr(begin, end - begin);
}

locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

// Parses the whole of text as a decimal number in the C locale: an optional
// sign, digits with an optional point and exponent, or inf / nan.
template <class Real>
HRESULT parseReal(std::string_view text, Real& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return DISP_E_TYPEMISMATCH;
  }
  if (text.empty()) return DISP_E_TYPEMISMATCH;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  if (ptr != end) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::invalid_argument) return DISP_E_TYPEMISMATCH;
  if (ec == std::errc::result_out_of_range) {
    // Too large is an overflow; too small underflows to zero or a
    // subnormal, which strtod gives.
    std::string copy(text);
    const double value = strtod_l(copy.c_str(), nullptr, cLocale());
    const Real narrow = static_cast<Real>(value);
    if (std::isinf(narrow)) return DISP_E_OVERFLOW;
    out = narrow;
  }
  return S_OK;
}

bool equalsIgnoringCase(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

HRESULT numberFromText(BSTR text, VARTYPE vt, Number& out) {
  // Parsing text into a date is not offered.
  if (vt == VT_DATE) return DISP_E_TYPEMISMATCH;
  const std::string trimmed = trimmedText(text);
  if (vt == VT_BOOL) {
    if (equalsIgnoringCase(trimmed, "true")) {
      out = Number::ofInteger(1);
      return S_OK;
    }
    if (equalsIgnoringCase(trimmed, "false")) {
      out = Number::ofInteger(0);
      return S_OK;
    }
  }
  if (vt == VT_R4) {
    // Straight to float: going through double could round twice.
    float value = 0;
    HRESULT hr = parseReal(trimmed, value);
    if (SUCCEEDED(hr)) out = Number::ofReal(value);
    return hr;
  }
  double value = 0;
  HRESULT hr = parseReal(trimmed, value);
  if (SUCCEEDED(hr)) out = Number::ofReal(value);
  return hr;
}

HRESULT toNumber(const VARIANT& source, VARTYPE vt, VARIANT& out) {
  Number n = Number::ofInteger(0);
  if (source.vt == VT_EMPTY) {
    // zero
  } else if (source.vt == VT_BOOL) {
    n = Number::ofInteger(source.boolVal, true);
  } else if (isIntegerType(source.vt)) {
    n = Number::ofInteger(integerOf(source));
  } else if (source.vt == VT_R4) {
    n = Number::ofReal(source.fltVal);
  } else if (source.vt == VT_R8) {
    n = Number::ofReal(source.dblVal);
  } else if (source.vt == VT_DATE) {
    n = Number::ofReal(source.date);
  } else if (source.vt == VT_BSTR) {
    HRESULT hr = numberFromText(source.bstrVal, vt, n);
    if (FAILED(hr)) return hr;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  return storeNumber(n, vt, out);
}

// ---- number to text ----

// Shortest text that reads back to the same value; exponents as "1E+20".
template <class Value>
std::string shortestText(Value value) {
  char buffer[64];
  auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, ec == std::errc() ? ptr : buffer);
  for (char& c : text)
    if (c == 'e') c = 'E';
  return text;
}

HRESULT toText(const VARIANT& source, VARIANT& out) {
  std::string text;
  if (source.vt == VT_EMPTY) {
    // empty text
  } else if (source.vt == VT_BOOL) {
    text = source.boolVal ? "True" : "False";
  } else if (isIntegerType(source.vt)) {
    text = std::to_string(integerOf(source));
  } else if (source.vt == VT_R4) {
    text = shortestText(source.fltVal);
  } else if (source.vt == VT_R8) {
    text = shortestText(source.dblVal);
  } else if (source.vt == VT_DATE) {
    text = gv::platform::dateToText(source.date);
    if (text.empty()) return DISP_E_OVERFLOW;
  } else {
    return DISP_E_TYPEMISMATCH;
  }
  BSTR result = gv::platform::bstrFromUtf8(text);
  if (!result) return E_OUTOFMEMORY;
  out.vt = VT_BSTR;
  out.bstrVal = result;
  return S_OK;
}

// ---- interfaces ----

HRESULT toInterface(const VARIANT& source, VARTYPE vt, VARIANT& out) {
  if (source.vt != VT_EMPTY && source.vt != VT_UNKNOWN && source.vt != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
  out.vt = vt;
  out.punkVal = nullptr;
  // An empty value is the null reference ("Nothing").
  if (source.vt == VT_EMPTY || !source.punkVal) return S_OK;
  void* object = nullptr;
  HRESULT hr = source.punkVal->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &object);
  if (hr == E_NOINTERFACE) return DISP_E_TYPEMISMATCH;
  if (FAILED(hr)) return hr;
  if (!object) return DISP_E_TYPEMISMATCH;
  out.punkVal = static_cast<IUnknown*>(object);
  return S_OK;
}

// Converts value (owned, not by reference) to vt in out (empty on entry).
// Takes what value owns when the type already matches.
HRESULT convert(VARIANT& value, VARTYPE vt, VARIANT& out) {
  if (value.vt == vt) {
    out = value;
    VariantInit(&value);
    return S_OK;
  }
  if (vt == VT_EMPTY) return S_OK;
  if ((vt & VT_ARRAY) || (value.vt & VT_ARRAY)) return DISP_E_TYPEMISMATCH;
  switch (vt) {
    case VT_NULL:
    case VT_ERROR:  // VT_ERROR only to and from itself
    case VT_CY:
      return DISP_E_TYPEMISMATCH;
    case VT_BSTR:
      return toText(value, out);
    case VT_UNKNOWN:
    case VT_DISPATCH:
      return toInterface(value, vt, out);
    default:
      return toNumber(value, vt, out);
  }
}

}  // namespace

extern "C" {

HRESULT VariantChangeTypeEx(VARIANT* target, const VARIANT* source, LCID, USHORT, VARTYPE vt) {
  if (!target || !source) return E_INVALIDARG;
  if (!isValidTarget(vt)) return DISP_E_BADVARTYPE;

  // Work on a copy with references resolved, so that target may be source
  // and stays unchanged on failure.
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = VariantCopyInd(&value, source);
  if (FAILED(hr)) return hr;
  VARIANT result;
  VariantInit(&result);
  hr = convert(value, vt, result);
  VariantClear(&value);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&result);
    return hr;
  }
  *target = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE vt) {
  return VariantChangeTypeEx(target, source, LOCALE_EN_US, flags, vt);
}

}  // extern "C"
