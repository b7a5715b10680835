// One-dimensional SAFEARRAY of I2, I4, R4, R8, BSTR, DISPATCH, UNKNOWN,
// VARIANT, BOOL and UI1 elements. Arrays keep the lower bound they are
// created with (SafeArrayCreateVector callers normally pass 0); element
// storage is contiguous and zero-initialised. Every element must be
// reachable by a LONG index, so a count that would carry the upper bound past
// the LONG range is refused (nullptr / E_INVALIDARG), as is memory that
// cannot be had; nothing is ever allocated smaller than asked.
#pragma once

#include "gv/platform/types.h"

struct SAFEARRAYBOUND {
  ULONG cElements;
  LONG lLbound;
};

struct SAFEARRAY {
  USHORT cDims;
  USHORT fFeatures;
  ULONG cbElements;
  ULONG cLocks;
  void* pvData;
  SAFEARRAYBOUND rgsabound[1];
  VARTYPE vt;  // element type; kept here so any holder can tell
};

extern "C" {
// nullptr for an element type outside the supported set, for a bad count or
// dimension count (only 1 is supported) or when memory runs out.
GV_PLATFORM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
GV_PLATFORM_API SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
// Releases BSTR, interface and VARIANT elements; DISP_E_ARRAYISLOCKED while locked.
GV_PLATFORM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
GV_PLATFORM_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
GV_PLATFORM_API UINT SafeArrayGetDim(SAFEARRAY* array);
GV_PLATFORM_API UINT SafeArrayGetElemsize(SAFEARRAY* array);
GV_PLATFORM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound);
GV_PLATFORM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound);
GV_PLATFORM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
GV_PLATFORM_API HRESULT SafeArrayLock(SAFEARRAY* array);
GV_PLATFORM_API HRESULT SafeArrayUnlock(SAFEARRAY* array);
GV_PLATFORM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
GV_PLATFORM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
// Element access by index (one index for a vector); DISP_E_BADINDEX outside
// the bounds. Get copies out into *value, treated as an [out] slot whose old
// content is not freed: a new BSTR, an added reference, a VariantCopy into a
// VARIANT it initialises first. Put copies in and frees what the element held.
// As in the automation world, value for Put is the BSTR itself for VT_BSTR
// arrays and the interface pointer itself for VT_UNKNOWN / VT_DISPATCH arrays,
// and a pointer to the value (VARIANT*, SHORT*, ...) for every other type.
GV_PLATFORM_API HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value);
GV_PLATFORM_API HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value);
// Gives the (single) dimension the new count and lower bound, keeping what
// fits, releasing elements that drop off and zeroing new ones.
// DISP_E_ARRAYISLOCKED while locked; the array is unchanged on failure.
GV_PLATFORM_API HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound);
}
