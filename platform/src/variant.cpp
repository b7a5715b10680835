// VARIANT life cycle: initialisation, clearing and copying.
#include "gv/platform/variant.h"

#include "gv/platform/safearray_access.h"

#include <cstring>

namespace {

// The types a VARIANT may hold by value (VT_VARIANT only by reference).
bool isValueType(VARTYPE base) {
  switch (base) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BSTR:
    case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN: case VT_I1: case VT_UI1:
    case VT_UI2: case VT_UI4: case VT_INT: case VT_UINT:
      return true;
    default:
      return false;
  }
}

bool isValidVartype(VARTYPE vt) {
  const VARTYPE base = vt & VT_TYPEMASK;
  switch (vt & ~VT_TYPEMASK) {
    case 0: return base == VT_EMPTY || base == VT_NULL || isValueType(base);
    case VT_BYREF:
    case VT_ARRAY:
    case VT_ARRAY | VT_BYREF: return base == VT_VARIANT || isValueType(base);
    default: return false;
  }
}

// Bytes a by-reference VARIANT points at (vt without VT_BYREF).
std::size_t referencedSize(VARTYPE vt) {
  if (vt & VT_ARRAY) return sizeof(SAFEARRAY*);
  switch (vt) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: return 4;
    case VT_R8: case VT_DATE: case VT_CY: return 8;
    default: return sizeof(void*);  // BSTR, interfaces, arrays
  }
}

}  // namespace

extern "C" {

void VariantInit(VARIANT* v) {
  if (!v) return;
  std::memset(static_cast<void*>(v), 0, sizeof *v);
  v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v) {
  if (!v) return E_INVALIDARG;
  if (!isValidVartype(v->vt)) return DISP_E_BADVARTYPE;
  if (v->vt & VT_BYREF) {
    // Refers to storage someone else owns.
  } else if (v->vt & VT_ARRAY) {
    // A locked array stays where it is, so nothing leaks and the holder sees why.
    HRESULT hr = SafeArrayDestroy(v->parray);
    if (FAILED(hr)) return hr;
  } else if (v->vt == VT_BSTR) {
    SysFreeString(v->bstrVal);
  } else if (v->vt == VT_UNKNOWN || v->vt == VT_DISPATCH) {
    if (v->punkVal) v->punkVal->Release();
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!isValidVartype(source->vt)) return DISP_E_BADVARTYPE;
  if (target == source) return S_OK;

  // Build the copy first: the old content of target may own source (an
  // element of an array it holds), and target must stay as it was on failure.
  VARIANT copy = *source;
  if (!(source->vt & VT_BYREF)) {
    if (source->vt & VT_ARRAY) {
      // The copy is walked by the array's own description; the tag must agree.
      if (source->parray) {
        HRESULT hr = gv::platform::checkSafeArray(source->parray, source->vt & VT_TYPEMASK);
        if (FAILED(hr)) return hr;
      }
      HRESULT hr = SafeArrayCopy(source->parray, &copy.parray);
      if (FAILED(hr)) return hr;
    } else if (source->vt == VT_BSTR && source->bstrVal) {
      copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
      if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if ((source->vt == VT_UNKNOWN || source->vt == VT_DISPATCH) && source->punkVal) {
      source->punkVal->AddRef();
    }
  }
  HRESULT hr = VariantClear(target);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *target = copy;
  return S_OK;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANT* source) {
  if (!target || !source) return E_INVALIDARG;
  if (!isValidVartype(source->vt)) return DISP_E_BADVARTYPE;
  if (!(source->vt & VT_BYREF)) return VariantCopy(target, source);
  if (!source->byref) return E_INVALIDARG;

  const VARTYPE base = source->vt & ~VT_BYREF;
  if (base == VT_VARIANT) {
    const VARIANT* inner = source->pvarVal;
    // A reference to a reference to a VARIANT has no value to stop at.
    if (inner->vt == (VT_VARIANT | VT_BYREF)) return E_INVALIDARG;
    return VariantCopyInd(target, inner);
  }
  // A borrowed view of the referenced value; VariantCopy duplicates what it owns.
  VARIANT value;
  VariantInit(&value);
  value.vt = base;
  std::memcpy(static_cast<void*>(&value.dblVal), source->byref, referencedSize(base));
  return VariantCopy(target, &value);
}

}  // extern "C"
