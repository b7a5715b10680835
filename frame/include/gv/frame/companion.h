// A companion: a further face of an object (whole rows of a grid's cells or
// an image's pixels, say) answered through the object's QueryInterface by a
// small object of its own. It keeps its owner alive, so whatever of the
// owner it works on lives as long as it does, and its QueryInterface hands
// every other identifier to the owner, so IUnknown stays the owner's one
// identity. It counts as a live object of the module while it exists.
//
//   class Rows final : public gv::frame::Companion<IgvRows> {
//    public:
//     Rows(IUnknown* owner, Core& core) : Companion(owner), core_(core) {}
//     HRESULT STDMETHODCALLTYPE GetRow(...) override { ... core_ ... }
//   };
//   return gv::frame::makeCompanion<Rows>(object, owner, core);
#pragma once

#include <new>
#include <utility>

#include "gv/frame/module.h"
#include "gv/platform/com.h"
#include "gv/platform/reference_count.h"

namespace gv::frame {

template <class Interface>
class Companion : public Interface {
 public:
  explicit Companion(IUnknown* owner) : owner_(owner) { module().objectCreated(); }
  Companion(const Companion&) = delete;
  Companion& operator=(const Companion&) = delete;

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
  virtual ~Companion() { module().objectDestroyed(); }
  IUnknown* owner() const { return owner_.get(); }

 private:
  gv::platform::ComPtr<IUnknown> owner_;
  gv::platform::ReferenceCount references_;
};

// A new companion T(args...) in *object with one reference, or null and
// E_OUTOFMEMORY.
template <class T, class... Args>
HRESULT makeCompanion(void** object, Args&&... args) {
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
