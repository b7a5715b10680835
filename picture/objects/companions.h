// Companion interfaces of gvImage: further faces of the same image (for
// example writing a whole row of pixels at once), each answered through the
// image's QueryInterface by a small object of its own that holds a
// reference to the image and works on its ImageCore.
//
// A companion is a class derived from Companion<ISomething> that implements
// ISomething's members over core(), plus one line in the table of
// companions.cpp:
//
//   class RowWriter final : public Companion<IgvImageRows> {
//    public:
//     using Companion::Companion;
//     HRESULT STDMETHODCALLTYPE PutRow(LONG row, ...) override { ... core().setRow(row, colors) ... }
//   };
//   {&IgvImageRows::uuid, &makeCompanion<RowWriter>},
#pragma once

#include "gv/frame/companion_object.h"
#include "gv/platform/com.h"
#include "gv/platform/dispatch.h"
#include "gv/typelib/library_info.h"
#include "image_core.h"

namespace gv::picture {

using CompanionMaker = HRESULT (*)(IUnknown* image, ImageCore& core, void** object);

struct CompanionEntry {
  const IID* iid;
  CompanionMaker make;
};

// The companion for riid, or E_NOINTERFACE (with *object null).
HRESULT findCompanion(REFIID riid, IUnknown* image, ImageCore& core, void** object);

// The base of a companion: gv::frame::CompanionObject (its own reference
// count, the image's identity and life), the image's core, and IDispatch
// through the interface's generated dispatch table when it is dual.
template <class Interface>
class Companion : public gv::frame::CompanionObject<Interface> {
 public:
  Companion(IUnknown* image, ImageCore& core) : gv::frame::CompanionObject<Interface>(image), core_(core) {}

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

 protected:
  ImageCore& core() { return core_; }
  IUnknown* image() { return this->owner(); }

 private:
  ImageCore& core_;  // alive while the companion holds its image
};

template <class T>
HRESULT makeCompanion(IUnknown* image, ImageCore& core, void** object) {
  return gv::frame::makeCompanionObject<T>(object, image, core);
}

}  // namespace gv::picture
