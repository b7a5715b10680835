// The IUnknown and IDispatch parts of an interface a test implements itself
// (a surface, a header, ...), for objects that live on the test's stack:
// QueryInterface answers IUnknown, IDispatch and I, the count never
// reaches 0, and Invoke is not offered (the objects call through the
// virtual table). The test overrides the members it needs; the rest answer
// E_NOTIMPL.
#pragma once

#include "gv/platform/unknown.h"

namespace gv::test {

template <class I>
class StackInterface : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDispatch && riid != I::uuid) return E_NOINTERFACE;
    *object = static_cast<I*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }
};

}  // namespace gv::test
