// The owning SAFEARRAY wrapper; views are header-only.
#include "gv/platform/safearray_access.h"

namespace gv::platform {

SafeArray SafeArray::create(VARTYPE vt, ULONG count, LONG lowerBound) {
  return attach(SafeArrayCreateVector(vt, lowerBound, count));
}

SafeArray SafeArray::copyOf(const SAFEARRAY* array) {
  SAFEARRAY* copy = nullptr;
  if (!array || FAILED(SafeArrayCopy(const_cast<SAFEARRAY*>(array), &copy))) return {};
  return attach(copy);
}

// If the array in slot is locked, the call fails and both sides keep what they hold. A slot
// already holding this array is not destroyed.
HRESULT SafeArray::giveTo(SAFEARRAY*& slot) {
  if (slot != array_ && slot) {
    const HRESULT hr = SafeArrayDestroy(slot);
    if (FAILED(hr)) return hr;
  }
  slot = detach();
  return S_OK;
}

void SafeArray::reset() {
  // A locked array cannot be destroyed, so the pointer is kept for a later attempt.
  if (array_ && SUCCEEDED(SafeArrayDestroy(array_))) array_ = nullptr;
}

}  // namespace gv::platform
