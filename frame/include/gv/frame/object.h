// The base of every automation object: reference counting that keeps the
// deliverable loaded while the object lives, QueryInterface for IUnknown,
// IDispatch and the default interface (all three the same pointer: the
// interface is dual), IDispatch through the interface's generated dispatch
// table, and the common members (LastErrorCode, ErrorMsg, GlobalCallback,
// Key) over one CommonState.
//
//   class Grid final : public gv::frame::AutomationObject<IgvGrid> { ... };
//
// Members an interface does not declare are plain functions here and cost
// nothing; an object that needs other behaviour (a LastErrorCode that also
// asks its engine) overrides the member in its own class.
#pragma once

#include <new>

#include "gv/frame/common_members.h"
#include "gv/frame/errors.h"
#include "gv/frame/module.h"
#include "gv/typelib/library_info.h"

namespace gv::frame {

template <class Interface>
class AutomationObject : public Interface {
 public:
  AutomationObject() { module().objectCreated(); }
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;
  virtual ~AutomationObject() { module().objectDestroyed(); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == Interface::uuid) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    return gv::dispatch::getIDsOfNames(gv::typelib::DispatchTable<Interface>::info(), names, count, ids);
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    return gv::dispatch::invoke(gv::typelib::DispatchTable<Interface>::info(), static_cast<Interface*>(this), id,
                                flags, params, result, exception, argError);
  }

  // Common members. They override the interface's members where it
  // declares them and are plain functions where it does not, so they cannot
  // carry `override`.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG* pVal) { return common_.getLastErrorCode(pVal); }
  HRESULT STDMETHODCALLTYPE get_ErrorMsg(LONG code, BSTR* pVal) { return common_.getErrorMsg(code, pVal); }
  HRESULT STDMETHODCALLTYPE get_GlobalCallback(IgvCallback** pVal) { return common_.getGlobalCallback(pVal); }
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback* newVal) { return common_.putGlobalCallback(newVal); }
  HRESULT STDMETHODCALLTYPE get_Key(BSTR* pVal) { return common_.getKey(pVal); }
  HRESULT STDMETHODCALLTYPE put_Key(BSTR newVal) { return common_.putKey(newVal); }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

 protected:
  CommonState common_;

 private:
  ULONG references_ = 0;
};

// A VARIANT_BOOL result of the system: 1 for success or true, 0 otherwise
// (not VARIANT_TRUE).
inline VARIANT_BOOL result(bool ok) { return ok ? 1 : 0; }

// Runs one member body; nothing escapes an interface member. Running out of
// memory records 409, anything else unexpected records 5. Always S_OK.
template <class Body>
HRESULT guarded(CommonState& state, Body&& body) noexcept {
  try {
    body();
  } catch (const std::bad_alloc&) {
    state.recordError(kCouldntAllocateMemory);
  } catch (...) {
    state.recordError(kUnrecoverableError);
  }
  return S_OK;
}

}  // namespace gv::frame
