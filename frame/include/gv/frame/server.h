// What a deliverable tells the frame about itself: its type library
// description and the classes it implements. The frame turns this into the
// four server entry points (DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer, DllUnregisterServer) and the registry entries.
//
// Each deliverable defines gv::frame::serverDescription() once:
//
//   const ServerDescription& gv::frame::serverDescription() {
//     static const ClassEntry classes[] = {{&CLSID_gvGrid, &createObject<Grid>}};
//     static const ServerDescription d{&gv::typelib::gvrasterLibrary, classes, 1};
//     return d;
//   }
#pragma once

#include <new>
#include <string>

#include "gv/frame/module.h"
#include "gv/platform/com.h"
#include "gv/typelib/library_info.h"

namespace gv::frame {

using Creator = HRESULT (*)(REFIID riid, void** object);

// Creates one object and asks it for riid; the object dies when that fails.
// Nothing escapes: a constructor that runs out of memory gives
// E_OUTOFMEMORY, one that throws anything else E_UNEXPECTED.
template <class T>
HRESULT createObject(REFIID riid, void** object) noexcept {
  if (!object) return E_POINTER;
  *object = nullptr;
  T* created = nullptr;
  try {
    created = new T();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
  created->AddRef();
  const HRESULT hr = created->QueryInterface(riid, object);
  created->Release();
  return hr;
}

struct ClassEntry {
  const CLSID* clsid;
  Creator create;
};

struct ServerDescription {
  const gv::typelib::LibraryInfo& (*library)();
  const ClassEntry* classes;
  unsigned classCount;
};

const ServerDescription& serverDescription();

// The full path of the shared library this code is part of.
std::string thisLibraryPath();

// Registry entries for every implemented class of the description and its
// type library, written in one registry update.
HRESULT registerServer(const ServerDescription& server, const std::string& libraryPath);
HRESULT unregisterServer(const ServerDescription& server);

}  // namespace gv::frame
