// VARIANT: a tagged value of the automation world, with the by-reference
// forms, and the conversions between its types.
#pragma once

#include <string>

#include "gv/platform/bstr.h"
#include "gv/platform/safearray.h"
#include "gv/platform/unknown.h"

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_INT = 22,
  VT_UINT = 23,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONG lVal;
    BYTE bVal;
    char cVal;
    SHORT iVal;
    USHORT uiVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    SAFEARRAY* parray;
    INT intVal;
    UINT uintVal;
    ULONG ulVal;
    BYTE* pbVal;
    char* pcVal;
    SHORT* piVal;
    USHORT* puiVal;
    LONG* plVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    SAFEARRAY** pparray;
    VARIANT* pvarVal;
    INT* pintVal;
    UINT* puintVal;
    ULONG* pulVal;
    void* byref;
  };
};
typedef VARIANT VARIANTARG;

// VariantChangeType flags.
constexpr USHORT VARIANT_NOVALUEPROP = 0x1;
constexpr USHORT VARIANT_ALPHABOOL = 0x2;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x4;

constexpr LCID LOCALE_EN_US = 1033;

extern "C" {
GV_PLATFORM_API void VariantInit(VARIANT* v);
// Frees what the variant owns (BSTR, reference, array) and leaves VT_EMPTY.
// By-reference forms own nothing.
GV_PLATFORM_API HRESULT VariantClear(VARIANT* v);
// Deep copy: BSTRs and arrays duplicated, references added. An array whose
// own element type or description disagrees with the tag is not copied
// (DISP_E_TYPEMISMATCH, DISP_E_BADVARTYPE; see checkSafeArray).
GV_PLATFORM_API HRESULT VariantCopy(VARIANT* target, const VARIANT* source);
// Like VariantCopy, but by-reference sources are copied as the value they
// refer to.
GV_PLATFORM_API HRESULT VariantCopyInd(VARIANT* target, const VARIANT* source);
// Converts source to type vt into target (target may be source). Numbers
// convert with rounding to nearest (halves to even) and range checks
// (DISP_E_OVERFLOW); text parses as a number in the C locale
// (DISP_E_TYPEMISMATCH when it is not one); VT_DATE converts to text in US
// English, as "12/20/2026 10:44:12 PM", date only when there is no time and
// time only when there is no date (text to VT_DATE is not offered). VT_BOOL
// is "True"/"False" as text, and text "true"/"false" in any case is a
// VT_BOOL. VT_EMPTY is 0, empty text or a null interface; VT_NULL and
// VT_ERROR convert only to themselves (and to VT_EMPTY). Interfaces convert
// between VT_UNKNOWN and VT_DISPATCH by QueryInterface (DISP_E_TYPEMISMATCH
// when the object lacks the interface). By-reference sources convert as the
// value they refer to. The locale and the flags do not change the result:
// every locale behaves as US English. On failure target is left unchanged.
GV_PLATFORM_API HRESULT VariantChangeType(VARIANT* target, const VARIANT* source, USHORT flags, VARTYPE vt);
GV_PLATFORM_API HRESULT VariantChangeTypeEx(VARIANT* target, const VARIANT* source, LCID lcid, USHORT flags,
                                            VARTYPE vt);
}

namespace gv::platform {

// The US-English text of a date (days since 30 December 1899, fraction =
// time of day, measured away from zero for days before it), rounded to the
// second. Empty text for NaN and for values outside 1 January 100 ..
// 31 December 9999.
GV_PLATFORM_API std::string dateToText(DATE date);

// Owns one VARIANT; clears it on destruction.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  Variant(const Variant& other) {
    VariantInit(&value_);
    VariantCopy(&value_, &other.value_);
  }
  Variant& operator=(const Variant& other) {
    if (this != &other) VariantCopy(&value_, &other.value_);
    return *this;
  }
  ~Variant() { VariantClear(&value_); }

  static Variant fromLong(LONG v) {
    Variant r;
    r.value_.vt = VT_I4;
    r.value_.lVal = v;
    return r;
  }
  static Variant fromShort(SHORT v) {
    Variant r;
    r.value_.vt = VT_I2;
    r.value_.iVal = v;
    return r;
  }
  static Variant fromFloat(FLOAT v) {
    Variant r;
    r.value_.vt = VT_R4;
    r.value_.fltVal = v;
    return r;
  }
  static Variant fromDouble(DOUBLE v) {
    Variant r;
    r.value_.vt = VT_R8;
    r.value_.dblVal = v;
    return r;
  }
  static Variant fromBool(bool v) {
    Variant r;
    r.value_.vt = VT_BOOL;
    r.value_.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    return r;
  }
  static Variant fromText(std::string_view utf8) {
    Variant r;
    r.value_.vt = VT_BSTR;
    r.value_.bstrVal = bstrFromUtf8(utf8);
    return r;
  }
  // The "missing optional argument" marker.
  static Variant missing() {
    Variant r;
    r.value_.vt = VT_ERROR;
    r.value_.scode = DISP_E_PARAMNOTFOUND;
    return r;
  }
  // Takes ownership of what raw holds and leaves raw VT_EMPTY.
  static Variant attach(VARIANT& raw) {
    Variant r;
    r.value_ = raw;
    VariantInit(&raw);
    return r;
  }

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  VARIANT* operator&() = delete;
  VARTYPE type() const { return value_.vt; }

 private:
  VARIANT value_;
};

}  // namespace gv::platform
