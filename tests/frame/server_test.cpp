// In-process servers: registration entries, creation by programmatic and
// class identifier, QueryInterface, unloading, and one server creating the
// other's object by class identifier.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "gv/platform/registry.h"
#include "gv/typelib/gvraster.h"
#include "widget_fixture.h"

namespace gv::test {
namespace {

namespace registry = gv::platform::registry;
using gv::platform::ComPtr;
using gv::platform::guidToString;
// The reads and edits of these tests share this root, so the keys below are written relative to
// it.
constexpr auto kRoot = registry::Root::ClassesRoot;

// An empty name reads the key's unnamed value. A missing entry comes back as the text "<absent>",
// so a failed comparison prints which entry is missing and stays distinct from one that exists but
// is empty.
std::string value(const std::string& key, const std::string& name = "") {
  return registry::getValue(kRoot, key, name).value_or("<absent>");
}

// The entries form a loop that is checked from both ends: each programmatic identifier leads to
// the class identifier, and the class key leads back to both identifiers.
TEST(Registration, EntriesForEveryClass) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  const std::string clsid = guidToString(CLSID_gvTestWidget);
  const std::string libid = guidToString(LIBID_GVTESTALPHALib);
  EXPECT_EQ(value("Gvtestalpha.gvTestWidget.1"), "gvTestWidget Class");
  EXPECT_EQ(value("Gvtestalpha.gvTestWidget.1\\CLSID"), clsid);
  EXPECT_EQ(value("Gvtestalpha.gvTestWidget"), "gvTestWidget Class");
  EXPECT_EQ(value("Gvtestalpha.gvTestWidget\\CLSID"), clsid);
  EXPECT_EQ(value("Gvtestalpha.gvTestWidget\\CurVer"), "Gvtestalpha.gvTestWidget.1");
  const std::string key = "CLSID\\" + clsid;
  EXPECT_EQ(value(key), "gvTestWidget Class");
  EXPECT_EQ(value(key + "\\ProgID"), "Gvtestalpha.gvTestWidget.1");
  EXPECT_EQ(value(key + "\\VersionIndependentProgID"), "Gvtestalpha.gvTestWidget");
  EXPECT_TRUE(registry::keyExists(kRoot, key + "\\Programmable"));
  char resolved[4096];
  // The server is registered under its absolute path with symbolic links resolved, so the path
  // from the build is resolved the same way before it is compared. realpath needs room for
  // PATH_MAX bytes, which is 4096 on Linux.
  ASSERT_TRUE(::realpath(GV_TEST_ALPHA_LIBRARY, resolved));
  EXPECT_EQ(value(key + "\\InprocServer32"), resolved);
  EXPECT_EQ(value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(value(key + "\\TypeLib"), libid);
  EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0"), "gvtestalpha 1.0 Type Library");
  // Exactly the subkeys the class key should have.
  EXPECT_EQ(registry::subkeys(kRoot, key),
            (std::vector<std::string>{"ProgID", "VersionIndependentProgID", "Programmable", "InprocServer32",
                                      "TypeLib"}));
}

// The same layout for a library with several classes. Each expected string is derived from the
// class name, so a class added to the table gets every check.
TEST(Registration, RasterLibraryEntriesKeyForKey) {
  ScopedRegistry scoped({GV_RASTER_LIBRARY});
  char resolved[4096];
  ASSERT_TRUE(::realpath(GV_RASTER_LIBRARY, resolved));
  const std::string libid = guidToString(LIBID_GVRASTERLib);
  const struct {
    const char* name;
    CLSID clsid;
  } classes[] = {{"gvGrid", CLSID_gvGrid}, {"gvHeader", CLSID_gvHeader},
                 {"gvESRIGridManager", CLSID_gvESRIGridManager}};
  for (const auto& c : classes) {
    // For "gvGrid" the loop expects the keys Gvraster.gvGrid.1 and Gvraster.gvGrid, both described
    // as "gvGrid Class".
    const std::string versioned = std::string("Gvraster.") + c.name + ".1";
    const std::string independent = std::string("Gvraster.") + c.name;
    const std::string description = std::string(c.name) + " Class";
    const std::string clsid = guidToString(c.clsid);
    const std::string key = "CLSID\\" + clsid;
    EXPECT_EQ(value(versioned), description);
    // Only the version-independent key carries CurVer; the versioned key is what CurVer points to
    // and holds nothing but the class identifier.
    EXPECT_EQ(registry::subkeys(kRoot, versioned), std::vector<std::string>{"CLSID"});
    EXPECT_EQ(value(versioned + "\\CLSID"), clsid);
    EXPECT_EQ(value(independent), description);
    EXPECT_EQ(registry::subkeys(kRoot, independent), (std::vector<std::string>{"CLSID", "CurVer"}));
    EXPECT_EQ(value(independent + "\\CurVer"), versioned);
    EXPECT_EQ(value(key), description);
    EXPECT_EQ(value(key + "\\ProgID"), versioned);
    EXPECT_EQ(value(key + "\\VersionIndependentProgID"), independent);
    EXPECT_EQ(registry::values(kRoot, key + "\\Programmable").size(), 0u);
    EXPECT_EQ(value(key + "\\InprocServer32"), resolved);
    EXPECT_EQ(value(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(value(key + "\\TypeLib"), libid);
  }
  // The key's version and the version in the description are separate texts: here the key says 1.0
  // while the description says 2.0.
  EXPECT_EQ(value("TypeLib\\" + libid + "\\1.0"), "gvraster 2.0 Type Library");
  EXPECT_EQ(value("Interface\\" + guidToString(IID_IgvGrid)), "IgvGrid");
}

// The CLSID key is shared by all servers, so unregistering one library may remove its own class
// key beneath it but neither the root nor the class of the other library.
TEST(Registration, UnregisterLeavesTheClsidRoot) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  ASSERT_EQ(ScopedRegistry::unregisterLibrary(GV_TEST_ALPHA_LIBRARY), S_OK);
  EXPECT_FALSE(registry::keyExists(kRoot, "Gvtestalpha.gvTestWidget.1"));
  EXPECT_FALSE(registry::keyExists(kRoot, "Gvtestalpha.gvTestWidget"));
  EXPECT_FALSE(registry::keyExists(kRoot, "CLSID\\" + guidToString(CLSID_gvTestWidget)));
  EXPECT_TRUE(registry::keyExists(kRoot, "CLSID"));
  EXPECT_TRUE(registry::keyExists(kRoot, "CLSID\\" + guidToString(CLSID_gvTestMaker)));
  ComPtr<ITestWidget> widget;
  // The two calls fail at different steps. A programmatic identifier must first be turned into a
  // class identifier, and that lookup already fails; a class identifier skips it and fails when
  // its server is looked up.
  EXPECT_EQ(gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget), CO_E_CLASSSTRING);
  EXPECT_EQ(gv::platform::createInstance(CLSID_gvTestWidget, widget), REGDB_E_CLASSNOTREG);
}

TEST(Creation, ByProgIdCurVerAndClsid) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(u"Gvtestalpha.gvTestWidget", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_gvTestWidget);
  // A version-independent identifier without a CLSID of its own follows CurVer.
  registry::update([](registry::Editor& e) { e.deleteTree(kRoot, "Gvtestalpha.gvTestWidget\\CLSID"); });
  // The lookup now goes from gvTestWidget through CurVer to gvTestWidget.1 and takes the CLSID
  // stored there, so the result is unchanged.
  ASSERT_EQ(CLSIDFromProgID(u"Gvtestalpha.gvTestWidget", &clsid), S_OK);
  EXPECT_EQ(clsid, CLSID_gvTestWidget);
  EXPECT_EQ(CLSIDFromProgID(u"Gvtestalpha.gvNothing", &clsid), CO_E_CLASSSTRING);

  ComPtr<ITestWidget> byClsid, byText;
  EXPECT_EQ(gv::platform::createInstance(CLSID_gvTestWidget, byClsid), S_OK);
  // The text form of a class identifier is accepted where a programmatic identifier could stand.
  EXPECT_EQ(gv::platform::createInstance(guidToString(CLSID_gvTestWidget), byText), S_OK);
  EXPECT_TRUE(byClsid && byText);
}

TEST(Creation, QueryInterfaceGivesTheSameDualInterface) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  ComPtr<ITestWidget> widget;
  ASSERT_EQ(gv::platform::createInstance("Gvtestalpha.gvTestWidget.1", widget), S_OK);
  void* asDispatch = nullptr;
  void* asUnknown = nullptr;
  ASSERT_EQ(widget->QueryInterface(IID_IDispatch, &asDispatch), S_OK);
  ASSERT_EQ(widget->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
  // ITestWidget derives from IDispatch and so from IUnknown in a single line, which lets one
  // pointer serve all three. COM also requires every query for IUnknown on an object to give the
  // same pointer, since clients compare identity that way.
  EXPECT_EQ(asDispatch, static_cast<void*>(widget.get()));
  EXPECT_EQ(asUnknown, static_cast<void*>(widget.get()));
  // Each successful query added a reference that no ComPtr holds, so it is given back by hand;
  // otherwise the widget would outlive the test.
  static_cast<IUnknown*>(asDispatch)->Release();
  static_cast<IUnknown*>(asUnknown)->Release();
  // A non-null start value shows that a refused query clears the out-pointer instead of leaving it
  // as it was.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(widget->QueryInterface(ITestMaker::uuid, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(widget->QueryInterface(IID_IDispatch, nullptr), E_POINTER);
}

TEST(Creation, UnknownClassesAndServersAreRefused) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  void* handle = ::dlopen(GV_TEST_ALPHA_LIBRARY, RTLD_NOW);
  ASSERT_TRUE(handle);
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  void* factory = nullptr;
  // The library is asked directly, without the registry, for a class that belongs to the other
  // test server.
  EXPECT_EQ(getClassObject(CLSID_gvTestMaker, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
  ::dlclose(handle);
  // A registered path that does not load.
  registry::update([](registry::Editor& e) {
    // Only the alpha library is registered here, so this entry makes the class known. Creation
    // then gets past the class lookup and fails at loading, with CO_E_DLLNOTFOUND rather than
    // REGDB_E_CLASSNOTREG.
    e.setValue(kRoot, "CLSID\\" + guidToString(CLSID_gvTestMaker) + "\\InprocServer32", "", "/nonexistent/lib.so");
  });
  ComPtr<ITestMaker> maker;
  EXPECT_EQ(gv::platform::createInstance(CLSID_gvTestMaker, maker), CO_E_DLLNOTFOUND);
}

TEST(Creation, ServerStaysLoadedWhileItsObjectsLive) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  // Opening the same library again yields the same loaded image, so canUnload sees the counts of
  // the objects created below. This handle also keeps the function pointer valid until dlclose,
  // even if the runtime drops its own handle.
  void* handle = ::dlopen(GV_TEST_ALPHA_LIBRARY, RTLD_NOW);
  ASSERT_TRUE(handle);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  ASSERT_TRUE(canUnload);
  EXPECT_EQ(canUnload(), S_OK);
  {
    ComPtr<ITestWidget> widget;
    ASSERT_EQ(gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget), S_OK);
    // S_FALSE means the server is still in use, here because of the one live widget.
    EXPECT_EQ(canUnload(), S_FALSE);
    CoFreeUnusedLibraries();  // must not unload under a live object
    // The call runs the library's code after the attempt to free it, and the start value of -1
    // shows that the 0 was really written.
    LONG code = -1;
    EXPECT_EQ(widget->get_LastErrorCode(&code), S_OK);
    EXPECT_EQ(code, 0);
  }
  EXPECT_EQ(canUnload(), S_OK);
  // A locked factory keeps it loaded too.
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_gvTestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The factory is released straight after locking, so the lock alone must account for the S_FALSE
  // that follows. The lock belongs to the server, not to this factory pointer, which is why a
  // factory fetched anew can undo it.
  factory->LockServer(1);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(CoGetClassObject(CLSID_gvTestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  factory->LockServer(0);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
  CoFreeUnusedLibraries();
  ::dlclose(handle);
}

TEST(Creation, AnUnlockWithoutItsLockCannotReleaseAnotherClientsLock) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY});
  void* handle = ::dlopen(GV_TEST_ALPHA_LIBRARY, RTLD_NOW);
  ASSERT_TRUE(handle);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(handle, "DllCanUnloadNow"));
  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_gvTestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // The results expected here fit a lock count that stops at zero: 0, 0, then 1 after the real
  // lock, and 0 again after its unlock. With plain subtraction the surplus unlocks would leave -2,
  // and the later lock would only bring it to -1.
  factory->LockServer(0);  // one client unlocks what it never locked
  factory->LockServer(0);
  factory->LockServer(1);  // another client's lock must hold
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);
  ASSERT_EQ(CoGetClassObject(CLSID_gvTestWidget, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  // One unlock is enough to match the one lock that counted.
  factory->LockServer(0);
  factory->Release();
  EXPECT_EQ(canUnload(), S_OK);
  ::dlclose(handle);
}

// Both libraries must be registered: beta supplies the maker, and the widget's class lives in
// alpha.
TEST(Creation, OneServerCreatesAnothersObjectByClassIdentifier) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  ComPtr<ITestMaker> maker;
  ASSERT_EQ(gv::platform::createInstance("Gvtestbeta.gvTestMaker", maker), S_OK);
  gv::platform::Bstr key("made by beta");
  ComPtr<ITestWidget> widget;
  // The new widget arrives through the out-pointer and is owned by the ComPtr from then on.
  ASSERT_EQ(maker->MakeWidget(key.get(), widget.put()), S_OK);
  ASSERT_TRUE(widget);
  gv::platform::Bstr read;
  widget->get_Key(read.out());
  // Reading the key back from the widget shows that the text given to beta reached the object
  // alpha implements.
  EXPECT_EQ(read.utf8(), "made by beta");
}

}  // namespace
}  // namespace gv::test
