// A companion interface of an object: a further face of the same object
// (whole rows of a grid, many vertices of a shape) for native clients,
// answered through the owner's QueryInterface by a small object of its own.
// It keeps the owner alive, answers its own interface and hands every other
// identifier to the owner, so IUnknown stays the owner's one identity, and
// it counts as one of the server's objects while it lives.
//
//   class ShapeVertices final : public CompanionObject<IgvShapePoints> {
//    public:
//     ShapeVertices(IUnknown* owner, Shape& shape) : CompanionObject(owner), shape_(shape) {}
//     HRESULT STDMETHODCALLTYPE InsertPoints(...) override { ... shape_ ... }
//   };
//   return makeCompanionObject<ShapeVertices>(object, owner, shape);
#pragma once

#include <new>
#include <utility>

#include "gv/frame/module.h"
#include "gv/platform/com.h"
#include "gv/platform/reference_count.h"

namespace gv::frame {

template <class Interface>
class CompanionObject : public Interface {
 public:
  explicit CompanionObject(IUnknown* owner) : owner_(owner) { module().objectCreated(); }
  CompanionObject(const CompanionObject&) = delete;
  CompanionObject& operator=(const CompanionObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == Interface::uuid) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    return owner_->QueryInterface(riid, object);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.add(); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.drop();
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~CompanionObject() { module().objectDestroyed(); }
  IUnknown* owner() const { return owner_.get(); }

 private:
  gv::platform::ComPtr<IUnknown> owner_;
  gv::platform::ReferenceCount references_;
};

// A new T(args...) handed out in *object as its interface; E_OUTOFMEMORY
// (and null) when it cannot be made.
template <class T, class... Args>
HRESULT makeCompanionObject(void** object, Args&&... args) {
  if (!object) return E_POINTER;
  *object = nullptr;
  T* made = new (std::nothrow) T(std::forward<Args>(args)...);
  if (!made) return E_OUTOFMEMORY;
  made->AddRef();
  const HRESULT hr = made->QueryInterface(T::uuid, object);
  made->Release();
  return hr;
}

}  // namespace gv::frame
