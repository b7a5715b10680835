// Registry entries of a deliverable. Per class, under the classes root:
//
//   Gvraster.gvGrid.1          @="gvGrid Class"   CLSID\@="{...}"
//   Gvraster.gvGrid            @="gvGrid Class"   CLSID\@="{...}"  CurVer\@="Gvraster.gvGrid.1"
//   CLSID\{...}                @="gvGrid Class"
//     ProgID\@="Gvraster.gvGrid.1"   VersionIndependentProgID\@="Gvraster.gvGrid"
//     Programmable               InprocServer32\@="/path/libgvraster.so" ThreadingModel="Apartment"
//     TypeLib\@="{library id}"
//
// and for the type library, TypeLib\{library id}\1.0 with its help text, the
// library path under 0\linux, FLAGS and HELPDIR, plus an Interface\{iid} key
// for each interface the library defines.
#include <string>

#include "gv/frame/server.h"
#include "gv/platform/file_io.h"
#include "gv/platform/registry.h"

namespace gv::frame {
namespace {

using gv::platform::guidToString;
namespace registry = gv::platform::registry;
constexpr auto kClasses = registry::Root::ClassesRoot;

// The oleaut marshaller, the proxy of every dual interface.
constexpr const char* kDualInterfaceProxy = "{00020424-0000-0000-C000-000000000046}";

// Linear search by CLSID value. The result points into the library's own array; null means the
// library does not describe the class.
const gv::typelib::CoclassInfo* findCoclass(const gv::typelib::LibraryInfo& library, const CLSID& clsid) {
  for (unsigned i = 0; i < library.coclassCount; ++i)
    if (*library.coclasses[i].clsid == clsid) return &library.coclasses[i];
  return nullptr;
}

// Joins the two numbers in decimal, so 1 and 0 give "1.0". The TypeLib key path and each
// interface's Version value share this text.
std::string versionText(const gv::typelib::LibraryInfo& library) {
  return std::to_string(library.majorVersion) + "." + std::to_string(library.minorVersion);
}

}  // namespace

// Writes all entries through one registry::update call. A failing HRESULT from it is reported as
// SELFREG_E_CLASS, so the caller does not see the underlying code.
HRESULT registerServer(const ServerDescription& server, const std::string& libraryPath) {
  const gv::typelib::LibraryInfo& library = server.library();
  // Every class is checked before the update begins: one without a coclass entry ends the call
  // with nothing written, and the lambda below can then dereference findCoclass without a null
  // test.
  for (unsigned i = 0; i < server.classCount; ++i)
    if (!findCoclass(library, *server.classes[i].clsid)) return SELFREG_E_CLASS;
  const std::string libid = guidToString(*library.libid);
  const HRESULT hr = registry::update([&](registry::Editor& edit) {
    for (unsigned i = 0; i < server.classCount; ++i) {
      const auto& c = *findCoclass(library, *server.classes[i].clsid);
      const std::string clsid = guidToString(*c.clsid);
      // The versioned and the version-independent ProgID both lead to the same CLSID; CurVer links
      // the second to the first.
      edit.setValue(kClasses, c.progId, "", c.description);
      edit.setValue(kClasses, std::string(c.progId) + "\\CLSID", "", clsid);
      edit.setValue(kClasses, c.versionIndependentProgId, "", c.description);
      edit.setValue(kClasses, std::string(c.versionIndependentProgId) + "\\CLSID", "", clsid);
      edit.setValue(kClasses, std::string(c.versionIndependentProgId) + "\\CurVer", "", c.progId);
      const std::string key = "CLSID\\" + clsid;
      edit.setValue(kClasses, key, "", c.description);
      edit.setValue(kClasses, key + "\\ProgID", "", c.progId);
      edit.setValue(kClasses, key + "\\VersionIndependentProgID", "", c.versionIndependentProgId);
      edit.createKey(kClasses, key + "\\Programmable");
      // The empty name addresses the key's default value, the @ of the table above; ThreadingModel
      // is a named value beside it.
      edit.setValue(kClasses, key + "\\InprocServer32", "", libraryPath);
      edit.setValue(kClasses, key + "\\InprocServer32", "ThreadingModel", "Apartment");
      edit.setValue(kClasses, key + "\\TypeLib", "", libid);
    }
    const std::string typelib = "TypeLib\\" + libid + "\\" + versionText(library);
    edit.setValue(kClasses, typelib, "", library.helpString);
    edit.setValue(kClasses, typelib + "\\0\\linux", "", libraryPath);
    edit.setValue(kClasses, typelib + "\\FLAGS", "", "0");
    edit.setValue(kClasses, typelib + "\\HELPDIR", "", gv::platform::directoryOf(libraryPath));
    for (unsigned i = 0; i < library.interfaceCount; ++i) {
      const auto& iface = library.interfaces[i];
      // Entries not marked definedHere get no key. unregisterServer applies the same test, so it
      // removes only the Interface keys that this loop would write.
      if (!iface.definedHere) continue;
      const std::string key = "Interface\\" + guidToString(*iface.iid);
      edit.setValue(kClasses, key, "", iface.name);
      edit.setValue(kClasses, key + "\\ProxyStubClsid32", "", kDualInterfaceProxy);
      edit.setValue(kClasses, key + "\\TypeLib", "", libid);
      edit.setValue(kClasses, key + "\\TypeLib", "Version", versionText(library));
    }
  });
  return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

// Deletes the subtrees that registerServer writes, again in one update. It needs no library path,
// since whole keys go regardless of the values in them.
HRESULT unregisterServer(const ServerDescription& server) {
  const gv::typelib::LibraryInfo& library = server.library();
  const HRESULT hr = registry::update([&](registry::Editor& edit) {
    for (unsigned i = 0; i < server.classCount; ++i) {
      const auto* c = findCoclass(library, *server.classes[i].clsid);
      // Registration refuses a class the library does not describe; here it is passed over,
      // because its ProgIDs are unknown and the remaining keys should still be deleted.
      if (!c) continue;
      edit.deleteTree(kClasses, c->progId);
      edit.deleteTree(kClasses, c->versionIndependentProgId);
      edit.deleteTree(kClasses, "CLSID\\" + guidToString(*c->clsid));
    }
    // The path stops at the library id, above the version key that registerServer writes, so any
    // version below it goes too.
    edit.deleteTree(kClasses, "TypeLib\\" + guidToString(*library.libid));
    for (unsigned i = 0; i < library.interfaceCount; ++i)
      if (library.interfaces[i].definedHere)
        edit.deleteTree(kClasses, "Interface\\" + guidToString(*library.interfaces[i].iid));
  });
  return FAILED(hr) ? SELFREG_E_CLASS : S_OK;
}

}  // namespace gv::frame
