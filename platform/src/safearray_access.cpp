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

void SafeArray::reset() {
  if (array_ && SUCCEEDED(SafeArrayDestroy(array_))) array_ = nullptr;
}

}  // namespace gv::platform
