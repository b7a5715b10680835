// Creation by class and programmatic identifier through in-process servers.
#include "gv/platform/com.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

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

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept {
    std::uint64_t low = 0;
    std::memcpy(&low, g.Data4, sizeof low);
    const std::uint64_t high = (std::uint64_t{g.Data1} << 32) ^ (std::uint64_t{g.Data2} << 16) ^ g.Data3;
    return std::hash<std::uint64_t>{}(high * 0x9E3779B97F4A7C15ull ^ low);
  }
};

// ASCII letters lowered: programmatic identifiers compare as registry key
// names do.
std::string foldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

// Guards the table and spans every call into a server's entry points, so
// CoFreeUnusedLibraries on one thread never unloads a library another is
// asking for a factory (a factory, once made, keeps its library loaded).
// Recursive: a server's initialisation may itself create objects.
std::recursive_mutex gServersMutex;
std::map<std::string, Server> gServers;  // by library path

// What creation looked up in the registry, valid while the registry file
// keeps the identity it had before the lookups (under gServersMutex). A
// creation stats the file once and finds its class here without parsing,
// formatting or searching anything; a change to the file by any process
// empties the cache at the next creation.
struct Lookups {
  registry::FileIdentity identity;
  unsigned long generation = 0;  // counts the times servers were forgotten
  std::unordered_map<CLSID, const Server*, GuidHash> servers;  // into gServers
  std::unordered_map<std::string, CLSID> classOfName;         // folded ProgID
};
Lookups gLookups;

// Under gServersMutex: the cache made valid for `identity`.
Lookups& lookupsFor(registry::FileIdentity&& identity) {
  if (!(gLookups.identity == identity)) {
    gLookups.servers.clear();
    gLookups.classOfName.clear();
    gLookups.identity = std::move(identity);
    ++gLookups.generation;
  }
  return gLookups;
}

// Under gServersMutex.
HRESULT loadServer(const std::string& path, const Server*& out) {
  if (auto it = gServers.find(path); it != gServers.end()) {
    out = &it->second;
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
  out = &gServers.emplace(path, server).first->second;
  return S_OK;
}

std::optional<CLSID> clsidOfProgIdInRegistry(const std::string& progId) {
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

HRESULT clsidOfProgId(const std::string& progId, registry::FileIdentity&& identity, CLSID& clsid) {
  if (progId.empty()) return CO_E_CLASSSTRING;
  std::string folded = foldedName(progId);
  std::lock_guard lock(gServersMutex);
  Lookups& lookups = lookupsFor(std::move(identity));
  if (auto it = lookups.classOfName.find(folded); it != lookups.classOfName.end()) {
    clsid = it->second;
    return S_OK;
  }
  auto found = clsidOfProgIdInRegistry(progId);
  if (!found) return CO_E_CLASSSTRING;
  lookups.classOfName.emplace(std::move(folded), *found);
  clsid = *found;
  return S_OK;
}

// A braced class identifier or a programmatic identifier, as the registry
// file has it now (`identity`, taken before).
HRESULT clsidOfText(const std::string& text, registry::FileIdentity&& identity, CLSID& clsid) {
  if (text.empty() || text.front() != '{') return clsidOfProgId(text, std::move(identity), clsid);
  auto guid = guidFromString(text);
  if (!guid) return CO_E_CLASSSTRING;
  clsid = *guid;
  return S_OK;
}

HRESULT classObject(REFCLSID clsid, registry::FileIdentity&& identity, REFIID riid, void** object) {
  std::lock_guard lock(gServersMutex);
  Lookups& lookups = lookupsFor(std::move(identity));
  const Server* server = nullptr;
  if (auto it = lookups.servers.find(clsid); it != lookups.servers.end()) {
    server = it->second;
  } else {
    auto path = registry::getValue(registry::Root::ClassesRoot,
                                   "CLSID\\" + guidToString(clsid) + "\\InprocServer32");
    if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
    const unsigned long generation = lookups.generation;
    HRESULT hr = loadServer(*path, server);
    if (FAILED(hr)) return hr;
    // A server's initialisation may create objects, and one of them may
    // have found a newer registry: then this entry is not for the cache.
    if (lookups.generation == generation) lookups.servers.emplace(clsid, server);
  }
  return server->getClassObject(clsid, riid, object);
}

HRESULT createObject(REFCLSID clsid, registry::FileIdentity&& identity, IUnknown* outer, REFIID riid,
                     void** object) {
  IClassFactory* factory = nullptr;
  HRESULT hr = classObject(clsid, std::move(identity), IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, riid, object);
  factory->Release();
  return hr;
}

}  // namespace

extern "C" {

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid) {
  if (!progId || !clsid) return E_INVALIDARG;
  return clsidOfProgId(gv::platform::utf16ToUtf8(progId), registry::fileIdentity(), *clsid);
}

HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid) {
  if (!text || !clsid) return E_INVALIDARG;
  return clsidOfText(gv::platform::utf16ToUtf8(text), registry::fileIdentity(), *clsid);
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return classObject(clsid, registry::fileIdentity(), riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  return createObject(clsid, registry::fileIdentity(), outer, riid, object);
}

void CoFreeUnusedLibraries() {
  std::lock_guard lock(gServersMutex);
  for (auto it = gServers.begin(); it != gServers.end();) {
    const Server& s = it->second;
    if (s.canUnloadNow && s.canUnloadNow() == S_OK) {
      ::dlclose(s.handle);
      it = gServers.erase(it);
      gLookups.servers.clear();  // it may point there
      ++gLookups.generation;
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
  // One look at the registry file serves both lookups. The text goes
  // through UTF-16 as a caller of CLSIDFromString would pass it.
  registry::FileIdentity identity = registry::fileIdentity();
  const std::string text = utf16ToUtf8(utf8ToUtf16(progIdOrClsid).c_str());
  CLSID clsid;
  HRESULT hr = clsidOfText(text, registry::FileIdentity(identity), clsid);
  if (FAILED(hr)) return hr;
  return createObject(clsid, std::move(identity), nullptr, riid, object);
}

}  // namespace gv::platform
