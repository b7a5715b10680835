// Many objects of one class: the class factory is got once and asked for
// each object. createInstance looks the class up in the registry on every
// call, which dominates work that makes an object per vertex.
#pragma once

#include "gv/platform/com.h"
#include "gv/platform/unknown.h"

namespace gv::platform {

template <class I>
class ObjectMaker {
 public:
  explicit ObjectMaker(REFCLSID clsid) {
    CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory_.putVoid());
  }
  // A new object, or null when the class cannot be had or refuses.
  ComPtr<I> make() const {
    ComPtr<I> object;
    if (factory_) factory_->CreateInstance(nullptr, I::uuid, object.putVoid());
    return object;
  }

 private:
  ComPtr<IClassFactory> factory_;
};

}  // namespace gv::platform
