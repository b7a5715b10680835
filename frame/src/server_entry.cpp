// The four entry points of an in-process server, over the deliverable's
// ServerDescription.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "gv/frame/server.h"

#define GV_SERVER_ENTRY extern "C" __attribute__((visibility("default")))

namespace gv::frame {
namespace {

// The factory of one class. A live factory counts as an object of the
// module, so the library stays loaded while a client holds one.
class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(Creator create) : create_(create) { module().objectCreated(); }
  ~ClassFactory() { module().objectDestroyed(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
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
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // Creators are createObject<T>, which lets nothing escape; a creator
    // written by hand gets the same boundary here.
    try {
      return create_(riid, object);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }
  // Unbalanced unlocks are ignored (see Module::unlock).
  HRESULT STDMETHODCALLTYPE LockServer(int lock) override {
    if (lock) {
      module().lock();
    } else {
      module().unlock();
    }
    return S_OK;
  }

 private:
  Creator create_;
  ULONG references_ = 0;
};

}  // namespace

std::string thisLibraryPath() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&thisLibraryPath), &info) || !info.dli_fname) return {};
  char resolved[PATH_MAX];
  if (::realpath(info.dli_fname, resolved)) return resolved;
  return info.dli_fname;
}

}  // namespace gv::frame

GV_SERVER_ENTRY HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  using namespace gv::frame;
  if (!object) return E_POINTER;
  *object = nullptr;
  const ServerDescription& server = serverDescription();
  for (unsigned i = 0; i < server.classCount; ++i) {
    if (*server.classes[i].clsid != clsid) continue;
    auto* factory = new (std::nothrow) ClassFactory(server.classes[i].create);
    if (!factory) return E_OUTOFMEMORY;
    factory->AddRef();
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

GV_SERVER_ENTRY HRESULT DllCanUnloadNow() { return gv::frame::module().canUnload() ? S_OK : S_FALSE; }

// Registration builds texts and writes the registry; nothing of that may
// escape into the client.
GV_SERVER_ENTRY HRESULT DllRegisterServer() {
  try {
    return gv::frame::registerServer(gv::frame::serverDescription(), gv::frame::thisLibraryPath());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

GV_SERVER_ENTRY HRESULT DllUnregisterServer() {
  try {
    return gv::frame::unregisterServer(gv::frame::serverDescription());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}
