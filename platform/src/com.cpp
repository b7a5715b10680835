// Creation by class and programmatic identifier through in-process servers.
#include "gv/platform/com.h"

#include <dlfcn.h>

#include <map>
#include <optional>
#include <mutex>
#include <string>

#include "gv/platform/bstr.h"
#include "gv/platform/registry.h"

namespace {

using gv::platform::guidFromString;
using gv::platform::guidToString;
namespace registry = gv::platform::registry;

// A loaded server library; kept until DllCanUnloadNow allows unloading.
struct Server {
  void* handle = nullptr;
  DllGetClassObjectFn getClassObject = nullptr;
  DllCanUnloadNowFn canUnloadNow = nullptr;
};

// Guards the table and spans every call into a server's entry points, so
// CoFreeUnusedLibraries on one thread never unloads a library another is
// asking for a factory (a factory, once made, keeps its library loaded).
// Recursive: a server's initialisation may itself create objects.
std::recursive_mutex gServersMutex;
std::map<std::string, Server> gServers;  // by library path

// Under gServersMutex.
HRESULT loadServer(const std::string& path, Server& out) {
  if (auto it = gServers.find(path); it != gServers.end()) {
    out = it->second;
    return S_OK;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return CO_E_DLLNOTFOUND;
  Server server;
  server.handle = handle;
  server.getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  server.canUnloadNow = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  if (!server.getClassObject) {
    ::dlclose(handle);
    return CO_E_ERRORINDLL;
  }
  gServers.emplace(path, server);
  out = server;
  return S_OK;
}

std::optional<CLSID> clsidOfProgId(const std::string& progId) {
  if (auto text = registry::getValue(registry::Root::ClassesRoot, progId + "\\CLSID"))
    return guidFromString(*text);
  // A version-independent identifier without a CLSID of its own names its
  // current version.
  if (auto current = registry::getValue(registry::Root::ClassesRoot, progId + "\\CurVer"))
    if (*current != progId)
      if (auto text = registry::getValue(registry::Root::ClassesRoot, *current + "\\CLSID"))
        return guidFromString(*text);
  return std::nullopt;
}

}  // namespace

extern "C" {

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  const std::string name = gv::platform::utf16ToUtf8(progId);
  if (name.empty()) return CO_E_CLASSSTRING;
  auto found = clsidOfProgId(name);
  if (!found) return CO_E_CLASSSTRING;
  *clsid = *found;
  return S_OK;
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  const std::string name = gv::platform::utf16ToUtf8(text);
  if (!name.empty() && name.front() == '{') {
    auto guid = guidFromString(name);
    if (!guid) return CO_E_CLASSSTRING;
    *clsid = *guid;
    return S_OK;
  }
  return CLSIDFromProgID(text, clsid);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string key = "CLSID\\" + guidToString(clsid) + "\\InprocServer32";
  auto path = registry::getValue(registry::Root::ClassesRoot, key);
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  std::lock_guard lock(gServersMutex);
  Server server;
  HRESULT hr = loadServer(*path, server);
  if (FAILED(hr)) return hr;
  return server.getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(gServersMutex);
  for (auto it = gServers.begin(); it != gServers.end();) {
    const Server& s = it->second;
    if (s.canUnloadNow && s.canUnloadNow() == S_OK) {
      ::dlclose(s.handle);
      it = gServers.erase(it);
    } else {
      ++it;
    }
  }
}

}  // extern "C"

namespace gv::platform {

HRESULT createInstance(std::string_view progIdOrClsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  CLSID clsid;
  const std::u16string text = utf8ToUtf16(progIdOrClsid);
  HRESULT hr = CLSIDFromString(text.c_str(), &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, riid, object);
}

}  // namespace gv::platform
