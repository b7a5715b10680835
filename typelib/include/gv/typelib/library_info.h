// What a type library holds, as its generated description gives it: the
// creatable classes with their identifiers and the interfaces it declares.
// The registration code of every deliverable and the command-line client
// read these tables; nothing else lists classes or identifiers.
#pragma once

#include "gv/platform/dispatch.h"

namespace gv::typelib {

// Specialised for every interface by the generated NAME_dispatch.h headers.
template <class Interface>
struct DispatchTable;

struct CoclassInfo {
  const char* name;                    // "gvGrid"
  const CLSID* clsid;
  const char* description;             // "gvGrid Class"
  const char* progId;                  // "Gvraster.gvGrid.1"
  const char* versionIndependentProgId;  // "Gvraster.gvGrid"
  const IID* defaultInterface;
  const IID* eventInterface;           // may be null
};

struct InterfaceEntry {
  const char* name;
  const IID* iid;
  const gv::dispatch::InterfaceInfo& (*dispatch)();
  bool definedHere;  // false for interfaces this library lists from another
};

struct LibraryInfo {
  const char* name;         // "GVRASTERLib"
  const char* deliverable;  // "gvraster"
  const GUID* libid;
  const char* helpString;   // "gvraster 2.0 Type Library"
  unsigned short majorVersion;
  unsigned short minorVersion;
  const CoclassInfo* coclasses;
  unsigned coclassCount;
  const InterfaceEntry* interfaces;
  unsigned interfaceCount;
};

}  // namespace gv::typelib
