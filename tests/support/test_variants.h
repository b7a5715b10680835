// Small VARIANT builders for tests: plain values that own nothing (a text
// stays owned by the Bstr list it is given).
#pragma once

#include <limits>
#include <type_traits>
#include <vector>

#include "gv/platform/variant.h"

namespace gv::test {

using gv::platform::Bstr;

// An initialised VARIANT of type vt; the builders below fill its value.
inline VARIANT ofType(VARTYPE vt) {
  VARIANT x;
  VariantInit(&x);
  x.vt = vt;
  return x;
}

inline VARIANT i2(SHORT v) {
  VARIANT x = ofType(VT_I2);
  x.iVal = v;
  return x;
}
inline VARIANT i4(LONG v) {
  VARIANT x = ofType(VT_I4);
  x.lVal = v;
  return x;
}
inline VARIANT r4(float v) {
  VARIANT x = ofType(VT_R4);
  x.fltVal = v;
  return x;
}
inline VARIANT r8(double v) {
  VARIANT x = ofType(VT_R8);
  x.dblVal = v;
  return x;
}
inline VARIANT boolean(bool v) {
  VARIANT x = ofType(VT_BOOL);
  x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return x;
}
// The BSTR stays owned by keep.
inline VARIANT text(const char* s, std::vector<Bstr>& keep) {
  keep.emplace_back(s);
  VARIANT x = ofType(VT_BSTR);
  x.bstrVal = keep.back().get();
  return x;
}
// The object stays owned by the caller.
inline VARIANT dispatch(IDispatch* d) {
  VARIANT x = ofType(VT_DISPATCH);
  x.pdispVal = d;
  return x;
}
// A by-reference argument (a LONG or a double): Invoke writes through it into v.
template <class T>
VARIANT byRef(T* v) {
  static_assert(std::is_same_v<T, LONG> || std::is_same_v<T, double>);
  if constexpr (std::is_same_v<T, LONG>) {
    VARIANT x = ofType(VT_BYREF | VT_I4);
    x.plVal = v;
    return x;
  } else {
    VARIANT x = ofType(VT_BYREF | VT_R8);
    x.pdblVal = v;
    return x;
  }
}
inline VARIANT emptyValue() { return ofType(VT_EMPTY); }
inline VARIANT nullValue() { return ofType(VT_NULL); }
// An object by reference: Invoke reads the pointer *d (which may be null).
inline VARIANT dispatchByRef(IDispatch** d) {
  VARIANT x = ofType(VT_BYREF | VT_DISPATCH);
  x.ppdispVal = d;
  return x;
}
inline VARIANT textByRef(BSTR* s) {
  VARIANT x = ofType(VT_BYREF | VT_BSTR);
  x.pbstrVal = s;
  return x;
}
// A VARIANT by reference (VT_BYREF | VT_VARIANT): Invoke reads and writes *v.
inline VARIANT variantByRef(VARIANT* v) {
  VARIANT x = ofType(VT_BYREF | VT_VARIANT);
  x.pvarVal = v;
  return x;
}
// An array tagged with element type; the array stays owned by the caller.
inline VARIANT arrayValue(SAFEARRAY* array, VARTYPE element) {
  VARIANT x = ofType(static_cast<VARTYPE>(VT_ARRAY | element));
  x.parray = array;
  return x;
}
// An array by reference: Invoke reads the array *array (which may be null).
inline VARIANT arrayByRef(SAFEARRAY** array, VARTYPE element) {
  VARIANT x = ofType(static_cast<VARTYPE>(VT_BYREF | VT_ARRAY | element));
  x.pparray = array;
  return x;
}
inline VARIANT missingArgument() {
  VARIANT x = ofType(VT_ERROR);
  x.scode = DISP_E_PARAMNOTFOUND;
  return x;
}

// A number held in a VARIANT as a double, whatever its numeric type; NaN
// for any other type.
inline double number(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

// A VARIANT as VariantChangeType makes it a LONG (0 when it cannot).
inline long longOf(const VARIANT& v) {
  VARIANT out;
  VariantInit(&out);
  out.lVal = 0;
  VariantChangeType(&out, &v, 0, VT_I4);
  return out.lVal;
}

}  // namespace gv::test
