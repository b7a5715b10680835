// A reference-counted test object that reports its count, for checking that
// copies add references and clears release them. It offers IDispatch only
// when asked to, so QueryInterface failures can be shown as well.
#pragma once

#include "gv/platform/unknown.h"

namespace gv::platform::testing {

class CountedObject final : public IDispatch {
 public:
  explicit CountedObject(bool offersDispatch = true) : offersDispatch_(offersDispatch) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || (offersDispatch_ && riid == IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  // The test owns the object; the count may drop to 0 without deletion.
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  ULONG count() const { return count_; }
  IUnknown* unknown() { return static_cast<IUnknown*>(this); }

 private:
  bool offersDispatch_;
  ULONG count_ = 1;
};

}  // namespace gv::platform::testing
