// Many objects of one class: its class factory is asked for once, by class
// identifier (CoGetClassObject: the registry entry, the server loaded), and
// each object is then made by the factory, as CoCreateInstance would make
// it, without finding the class again for every one. The factory keeps its
// server loaded while it is held.
#pragma once

#include "gv/platform/com.h"

namespace gv::platform {

class ClassFactory {
 public:
  explicit ClassFactory(REFCLSID clsid) {
    found_ = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory_.putVoid());
  }

  // A new object of the class; the HRESULT of finding the class when that failed.
  template <class T>
  HRESULT create(ComPtr<T>& out) const {
    out.reset();
    if (!factory_) return FAILED(found_) ? found_ : REGDB_E_CLASSNOTREG;
    return factory_->CreateInstance(nullptr, T::uuid, out.putVoid());
  }

 private:
  ComPtr<IClassFactory> factory_;
  HRESULT found_ = E_FAIL;
};

}  // namespace gv::platform
