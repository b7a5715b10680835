// A client-side IgvCallback: clients (the command-line tool, tests, native
// programs) derive from it and override onProgress/onError. It counts its
// references and answers Invoke through the interface's dispatch table, so
// objects and scripts can call it either way. Whatever onProgress or onError
// throws stays in the client: the members return S_OK (their results are not
// examined) and nothing crosses back into the object that called.
#pragma once

#include <string>

#include "gv/typelib/common_dispatch.h"

namespace gv::typelib {

class ClientCallback : public IgvCallback {
 public:
  virtual void onProgress(const std::string& key, long percent, const std::string& message) = 0;
  virtual void onError(const std::string& key, long code, const std::string& message) = 0;

  HRESULT STDMETHODCALLTYPE Progress(BSTR Key, LONG Percent, BSTR Message) override {
    try {
      onProgress(gv::platform::bstrToUtf8(Key), Percent, gv::platform::bstrToUtf8(Message));
    } catch (...) {
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Error(BSTR Key, LONG ErrorCode, BSTR ErrorMsg) override {
    try {
      onError(gv::platform::bstrToUtf8(Key), ErrorCode, gv::platform::bstrToUtf8(ErrorMsg));
    } catch (...) {
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IgvCallback::uuid) {
      *object = static_cast<IgvCallback*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // Callbacks usually live on the client's stack or in a ComPtr; a count of
  // 0 after Release deletes only objects created with new (see owned()).
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0 && heapOwned_) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  // The dispatch layer answers with DISP_E_* codes; should it ever throw
  // (it allocates), the exception still stops here.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    try {
      return gv::dispatch::getIDsOfNames(DispatchTable<IgvCallback>::info(), names, count, ids);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    try {
      return gv::dispatch::invoke(DispatchTable<IgvCallback>::info(), static_cast<IgvCallback*>(this), id, flags,
                                  params, result, exception, argError);
    } catch (...) {
      return DISP_E_EXCEPTION;
    }
  }

  ULONG references() const { return references_; }

 protected:
  ClientCallback() = default;
  virtual ~ClientCallback() = default;
  // Marks an object made with new: the last Release deletes it.
  void owned() { heapOwned_ = true; }

 private:
  ULONG references_ = 0;
  bool heapOwned_ = false;
};

}  // namespace gv::typelib
