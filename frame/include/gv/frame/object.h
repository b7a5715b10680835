// The base of every automation object: reference counting that keeps the
// deliverable loaded while the object lives, QueryInterface for IUnknown,
// IDispatch and the default interface (all three the same pointer: the
// interface is dual), IDispatch through the interface's generated dispatch
// table, and the common members (LastErrorCode, ErrorMsg, GlobalCallback,
// Key) over one CommonState.
//
// Objects derive from the generated member base of their interface,
// gv::frame::ObjectBase<IgvX> (gv/typelib/NAME_bases.h), which derives from
// AutomationObject<IgvX> and makes every other member a guarded call of a
// body the object writes (see docs/architecture.md, "New objects"):
//
//   class Header final : public gv::frame::ObjectBase<IgvHeader> {
//     void getNumberCols(LONG& pVal) override { pVal = columns_; }
//     ...
//   };
//
// An object whose LastErrorCode also asks something else (an engine)
// overrides takeLastError(); one that must never record or report overrides
// recordUnexpected().
#pragma once

#include <new>

#include "gv/frame/common_members.h"
#include "gv/frame/errors.h"
#include "gv/frame/module.h"
#include "gv/typelib/library_info.h"

namespace gv::frame {

// Runs body; kNoError when it returned, 409 when it ran out of memory, 5 for
// any other exception. Nothing escapes, and the handlers only pick the code:
// whatever the caller does with it (recording allocates and calls the
// client) happens after the handler has ended.
template <class Body>
long failureOf(Body& body) noexcept {
  try {
    body();
    return kNoError;
  } catch (const std::bad_alloc&) {
    return kCouldntAllocateMemory;
  } catch (...) {
    return kUnrecoverableError;
  }
}

// One reference held for the length of a member call, so a client that
// releases its last reference from inside a callback (Progress, Error) does
// not destroy the object under the member; the last Release then happens on
// the way out.
class SelfReference {
 public:
  explicit SelfReference(IUnknown* object) noexcept : object_(object) { object_->AddRef(); }
  ~SelfReference() { object_->Release(); }
  SelfReference(const SelfReference&) = delete;
  SelfReference& operator=(const SelfReference&) = delete;

 private:
  IUnknown* object_;
};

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
  // The dispatch layer answers with DISP_E_* codes; should it ever throw
  // (it allocates), the exception still stops here.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    try {
      return gv::dispatch::getIDsOfNames(gv::typelib::DispatchTable<Interface>::info(), names, count, ids);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT* argError) override {
    try {
      return gv::dispatch::invoke(gv::typelib::DispatchTable<Interface>::info(), static_cast<Interface*>(this), id,
                                  flags, params, result, exception, argError);
    } catch (...) {
      return DISP_E_EXCEPTION;
    }
  }

  // Common members. They override the interface's members where it
  // declares them and are plain functions where it does not, so they cannot
  // carry `override`.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Winconsistent-missing-override"
#endif
  HRESULT STDMETHODCALLTYPE get_LastErrorCode(LONG* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = static_cast<LONG>(takeLastError());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ErrorMsg(LONG code, BSTR* pVal) {
    if (!pVal) return E_POINTER;
    *pVal = nullptr;
    return guardedBody([&] { common_.getErrorMsg(code, pVal); });
  }
  HRESULT STDMETHODCALLTYPE get_GlobalCallback(IgvCallback** pVal) { return common_.getGlobalCallback(pVal); }
  HRESULT STDMETHODCALLTYPE put_GlobalCallback(IgvCallback* newVal) { return common_.putGlobalCallback(newVal); }
  HRESULT STDMETHODCALLTYPE get_Key(BSTR* pVal) { return common_.getKey(pVal); }
  HRESULT STDMETHODCALLTYPE put_Key(BSTR newVal) { return common_.putKey(newVal); }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

 protected:
  // The code LastErrorCode returns; it is 0 afterwards.
  virtual long takeLastError() noexcept { return common_.takeError(); }
  // What a member body that threw leaves behind (409 or 5): recorded and
  // reported like any failure.
  virtual void recordUnexpected(long code) noexcept { common_.recordError(code); }

  // The guard of the generated member bases: body runs, nothing escapes,
  // an exception becomes recordUnexpected(409 or 5). Always S_OK.
  template <class Body>
  HRESULT guardedBody(Body&& body) noexcept {
    const long failure = failureOf(body);
    if (failure != kNoError) recordUnexpected(failure);
    return S_OK;
  }

  CommonState common_;

 private:
  ULONG references_ = 0;
};

// A VARIANT_BOOL result of the system: 1 for success or true, 0 otherwise
// (not VARIANT_TRUE).
inline VARIANT_BOOL result(bool ok) { return ok ? 1 : 0; }

// The generated member base of Interface, specialised in the generated
// gv/typelib/NAME_bases.h of the interface's .idl file.
template <class Interface>
class ObjectBase;

}  // namespace gv::frame
