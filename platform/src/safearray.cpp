// One-dimensional SAFEARRAY: creation, bounds, locks and element access.
#include "gv/platform/safearray.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "gv/platform/safearray_access.h"
#include "gv/platform/variant.h"

namespace {

// Feature bits of the automation world, so holders can tell what the
// elements own.
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

constexpr ULONG kMaxLocks = 0xFFFF;

// Element size, 0 for an unsupported element type.
ULONG elementSize(VARTYPE vt) {
  switch (vt) {
    case VT_UI1: return sizeof(BYTE);
    case VT_I2: return sizeof(SHORT);
    case VT_BOOL: return sizeof(VARIANT_BOOL);
    case VT_I4: return sizeof(LONG);
    case VT_R4: return sizeof(FLOAT);
    case VT_R8: return sizeof(DOUBLE);
    case VT_BSTR: return sizeof(BSTR);
    case VT_UNKNOWN: return sizeof(IUnknown*);
    case VT_DISPATCH: return sizeof(IDispatch*);
    case VT_VARIANT: return sizeof(VARIANT);
    default: return 0;
  }
}

USHORT featuresOf(VARTYPE vt) {
  switch (vt) {
    case VT_BSTR: return FADF_HAVEVARTYPE | FADF_BSTR;
    case VT_UNKNOWN: return FADF_HAVEVARTYPE | FADF_UNKNOWN;
    case VT_DISPATCH: return FADF_HAVEVARTYPE | FADF_DISPATCH;
    case VT_VARIANT: return FADF_HAVEVARTYPE | FADF_VARIANT;
    default: return FADF_HAVEVARTYPE;
  }
}

constexpr USHORT kOwnershipFeatures = FADF_HAVEVARTYPE | FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT;

// True when every index from lowerBound to lowerBound + count - 1 (and the
// upper bound lowerBound - 1 of an empty array) is a LONG.
bool boundsFit(ULONG count, LONG lowerBound) {
  const int64_t upper = int64_t{lowerBound} + int64_t{count} - 1;
  return upper <= std::numeric_limits<LONG>::max() && upper >= std::numeric_limits<LONG>::min();
}

// True when the array's description agrees with its own element type, so
// its storage may be walked as cElements elements of cbElements bytes.
bool wellFormed(const SAFEARRAY* array) {
  if (!array || array->cDims != 1 || !array->pvData) return false;
  const ULONG size = elementSize(array->vt);
  return size != 0 && array->cbElements == size &&
         (array->fFeatures & kOwnershipFeatures) == featuresOf(array->vt) &&
         boundsFit(array->rgsabound[0].cElements, array->rgsabound[0].lLbound);
}

// Zeroed storage for count elements; never smaller than asked. At least one
// byte, so that an empty array still hands out a usable data pointer.
void* allocateElements(ULONG count, ULONG size) {
  if (count != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return std::calloc(count == 0 ? 1 : count, size);
}

unsigned char* elementAt(SAFEARRAY* array, std::size_t offset) {
  return static_cast<unsigned char*>(array->pvData) + offset * array->cbElements;
}

// Releases what the elements [first, end) own and zeroes them.
void releaseElements(SAFEARRAY* array, ULONG first, ULONG end) {
  for (ULONG i = first; i < end; ++i) {
    unsigned char* element = elementAt(array, i);
    switch (array->vt) {
      case VT_BSTR: {
        BSTR text;
        std::memcpy(&text, element, sizeof text);
        SysFreeString(text);
        break;
      }
      case VT_UNKNOWN:
      case VT_DISPATCH: {
        IUnknown* object;
        std::memcpy(&object, element, sizeof object);
        if (object) object->Release();
        break;
      }
      case VT_VARIANT:
        VariantClear(reinterpret_cast<VARIANT*>(element));
        break;
      default:
        break;
    }
  }
  if (end > first) std::memset(elementAt(array, first), 0, std::size_t{end - first} * array->cbElements);
}

// Copies one element from source storage into zeroed target storage,
// duplicating what it owns.
HRESULT copyElement(VARTYPE vt, ULONG size, const unsigned char* from, unsigned char* to) {
  switch (vt) {
    case VT_BSTR: {
      BSTR text;
      std::memcpy(&text, from, sizeof text);
      BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
      if (text && !copy) return E_OUTOFMEMORY;
      std::memcpy(to, &copy, sizeof copy);
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      IUnknown* object;
      std::memcpy(&object, from, sizeof object);
      if (object) object->AddRef();
      std::memcpy(to, &object, sizeof object);
      return S_OK;
    }
    case VT_VARIANT: {
      auto* target = reinterpret_cast<VARIANT*>(to);
      VariantInit(target);
      return VariantCopy(target, reinterpret_cast<const VARIANT*>(from));
    }
    default:
      std::memcpy(to, from, size);
      return S_OK;
  }
}

// Offset of the element at *indices, or a negative value for a bad index.
int64_t offsetOf(SAFEARRAY* array, const LONG* indices) {
  const int64_t offset = int64_t{indices[0]} - array->rgsabound[0].lLbound;
  if (offset < 0 || offset >= int64_t{array->rgsabound[0].cElements}) return -1;
  return offset;
}

// Holds a lock for the duration of one element access, so that nobody can
// destroy or resize the array under it.
class ScopedLock {
 public:
  explicit ScopedLock(SAFEARRAY* array) : array_(array) { ++array_->cLocks; }
  ~ScopedLock() { --array_->cLocks; }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  SAFEARRAY* array_;
};

}  // namespace

extern "C" {

SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds) {
  if (dims != 1 || !bounds) return nullptr;
  const ULONG size = elementSize(vt);
  if (size == 0 || !boundsFit(bounds[0].cElements, bounds[0].lLbound)) return nullptr;

  auto* array = new (std::nothrow) SAFEARRAY{};
  if (!array) return nullptr;
  array->pvData = allocateElements(bounds[0].cElements, size);
  if (!array->pvData) {
    delete array;
    return nullptr;
  }
  array->cDims = 1;
  array->fFeatures = featuresOf(vt);
  array->cbElements = size;
  array->cLocks = 0;
  array->rgsabound[0] = bounds[0];
  array->vt = vt;
  return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements) {
  SAFEARRAYBOUND bound{elements, lowerBound};
  return SafeArrayCreate(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array) {
  if (!array) return S_OK;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  releaseElements(array, 0, array->rgsabound[0].cElements);
  std::free(array->pvData);
  delete array;
  return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy) {
  if (!copy) return E_INVALIDARG;
  *copy = nullptr;
  if (!source) return S_OK;
  if (!wellFormed(source)) return E_INVALIDARG;
  SAFEARRAY* result = SafeArrayCreate(source->vt, 1, source->rgsabound);
  if (!result) return E_OUTOFMEMORY;
  const ULONG count = source->rgsabound[0].cElements;
  for (ULONG i = 0; i < count; ++i) {
    HRESULT hr = copyElement(source->vt, source->cbElements, elementAt(source, i), elementAt(result, i));
    if (FAILED(hr)) {
      SafeArrayDestroy(result);
      return hr;
    }
  }
  *copy = result;
  return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  *bound = array->rgsabound[0].lLbound;
  return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (dim != 1) return DISP_E_BADINDEX;
  // Fits a LONG: creation and resizing keep the bounds in range.
  *bound = static_cast<LONG>(int64_t{array->rgsabound[0].lLbound} + array->rgsabound[0].cElements - 1);
  return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt) {
  if (!array || !vt) return E_INVALIDARG;
  *vt = array->vt;
  return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks >= kMaxLocks) return E_UNEXPECTED;
  ++array->cLocks;
  return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array) {
  if (!array) return E_INVALIDARG;
  if (array->cLocks == 0) return E_UNEXPECTED;
  --array->cLocks;
  return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data) {
  if (!array || !data) return E_INVALIDARG;
  HRESULT hr = SafeArrayLock(array);
  if (FAILED(hr)) return hr;
  *data = array->pvData;
  return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }

HRESULT SafeArrayGetElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (!array || !indices || !value) return E_INVALIDARG;
  const int64_t offset = offsetOf(array, indices);
  if (offset < 0) return DISP_E_BADINDEX;
  ScopedLock lock(array);
  return copyElement(array->vt, array->cbElements, elementAt(array, static_cast<std::size_t>(offset)),
                     static_cast<unsigned char*>(value));
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, LONG* indices, void* value) {
  if (!array || !indices) return E_INVALIDARG;
  const bool valueIsPointer = array->vt == VT_BSTR || array->vt == VT_UNKNOWN || array->vt == VT_DISPATCH;
  if (!value && !valueIsPointer) return E_INVALIDARG;
  const int64_t offset = offsetOf(array, indices);
  if (offset < 0) return DISP_E_BADINDEX;
  ScopedLock lock(array);
  unsigned char* element = elementAt(array, static_cast<std::size_t>(offset));
  switch (array->vt) {
    case VT_BSTR: {
      BSTR text = static_cast<BSTR>(value);
      BSTR copy = text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr;
      if (text && !copy) return E_OUTOFMEMORY;
      BSTR old;
      std::memcpy(&old, element, sizeof old);
      std::memcpy(element, &copy, sizeof copy);
      SysFreeString(old);
      return S_OK;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
      // The two interface types share the IUnknown members, and callers
      // hand the pointer as the interface type of the array.
      IUnknown* object = static_cast<IUnknown*>(value);
      if (object) object->AddRef();
      IUnknown* old;
      std::memcpy(&old, element, sizeof old);
      std::memcpy(element, &object, sizeof object);
      if (old) old->Release();
      return S_OK;
    }
    case VT_VARIANT:
      return VariantCopy(reinterpret_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    default:
      std::memcpy(element, value, array->cbElements);
      return S_OK;
  }
}

HRESULT SafeArrayRedim(SAFEARRAY* array, SAFEARRAYBOUND* bound) {
  if (!array || !bound) return E_INVALIDARG;
  if (array->cLocks > 0) return DISP_E_ARRAYISLOCKED;
  if (!boundsFit(bound->cElements, bound->lLbound)) return E_INVALIDARG;
  const ULONG oldCount = array->rgsabound[0].cElements;
  const ULONG newCount = bound->cElements;
  void* data = allocateElements(newCount, array->cbElements);
  if (!data) return E_OUTOFMEMORY;
  // Elements past the new end are released before the move; the rest move
  // bitwise, keeping what they own.
  if (newCount < oldCount) releaseElements(array, newCount, oldCount);
  const ULONG kept = newCount < oldCount ? newCount : oldCount;
  if (kept) std::memcpy(data, array->pvData, std::size_t{kept} * array->cbElements);
  std::free(array->pvData);
  array->pvData = data;
  array->rgsabound[0] = *bound;
  return S_OK;
}

}  // extern "C"

namespace gv::platform {

HRESULT checkSafeArray(const SAFEARRAY* array, VARTYPE elementType) {
  if (!wellFormed(array)) return DISP_E_BADVARTYPE;
  return array->vt == elementType ? S_OK : DISP_E_TYPEMISMATCH;
}

}  // namespace gv::platform
