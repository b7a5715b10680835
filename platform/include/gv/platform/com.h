// Creation of objects by class identifier and by programmatic identifier,
// through in-process servers named in the registry stand-in.
#pragma once

#include <string_view>
#include <utility>

#include "gv/platform/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

extern "C" {
// Apartment set-up is a no-op: every object of the system lives on the
// thread that calls it. Kept so that clients read as they would elsewhere.
GV_PLATFORM_API HRESULT CoInitialize(void* reserved);
GV_PLATFORM_API void CoUninitialize();

// "Gvraster.gvGrid" or "Gvraster.gvGrid.1": the CLSID subkey of the
// identifier, following CurVer from a version-independent one when it has
// no CLSID of its own. CO_E_CLASSSTRING when unknown.
GV_PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// Either a braced class identifier or a programmatic identifier.
GV_PLATFORM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);

// Reads CLSID\{clsid}\InprocServer32, loads that library once (dlopen) and
// asks its DllGetClassObject. REGDB_E_CLASSNOTREG when the class is not
// registered, CO_E_DLLNOTFOUND when the library does not load,
// CO_E_ERRORINDLL when it lacks the entry point.
GV_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* reserved, REFIID riid,
                                         void** object);
GV_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                                         void** object);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
GV_PLATFORM_API void CoFreeUnusedLibraries();
}

namespace gv::platform {

// Holds one counted reference.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Adds a reference to raw.
  explicit ComPtr(T* raw) : ptr_(raw) {
    if (ptr_) ptr_->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.ptr_) {}
  ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already owns.
  static ComPtr attach(T* raw) {
    ComPtr p;
    p.ptr_ = raw;
    return p;
  }
  void reset() {
    if (ptr_) std::exchange(ptr_, nullptr)->Release();
  }
  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Releases what is held and hands out the slot for an [out] argument.
  T** put() {
    reset();
    return &ptr_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  T* detach() { return std::exchange(ptr_, nullptr); }

  template <class U>
  ComPtr<U> as() const {
    ComPtr<U> other;
    if (ptr_) ptr_->QueryInterface(U::uuid, other.putVoid());
    return other;
  }

 private:
  T* ptr_ = nullptr;
};

template <class T>
HRESULT createInstance(REFCLSID clsid, ComPtr<T>& out) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::uuid, out.putVoid());
}
// By programmatic identifier or braced class identifier, UTF-8.
GV_PLATFORM_API HRESULT createInstance(std::string_view progIdOrClsid, REFIID riid, void** object);
template <class T>
HRESULT createInstance(std::string_view progIdOrClsid, ComPtr<T>& out) {
  return createInstance(progIdOrClsid, T::uuid, out.putVoid());
}

}  // namespace gv::platform
