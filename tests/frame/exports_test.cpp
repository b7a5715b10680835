// What the servers export (the four entry points and their documented C++
// classes only) and that an idle server is really unloaded.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>

#include "gv/typelib/gvraster.h"
#include "widget_fixture.h"

namespace gv::test {
namespace {

using gv::platform::ComPtr;

struct Symbol {
  char type;
  std::string name;  // demangled
};

std::string demangle(const std::string& name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> text(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && text ? std::string(text.get()) : name;
}

std::vector<Symbol> exportedSymbols(const std::string& library) {
  std::string out;
  EXPECT_EQ(runCommand("nm -D --defined-only '" + library + "'", &out), 0) << library;
  std::vector<Symbol> symbols;
  std::istringstream lines(out);
  std::string address, type, name;
  while (lines >> address >> type >> name) symbols.push_back({type[0], demangle(name)});
  return symbols;
}

TEST(Exports, ServersExportTheirEntryPointsAndDocumentedClassesOnly) {
  struct Case {
    const char* library;
    const char* scope;  // the C++ names a native client may use, "" for none
  };
  const Case cases[] = {{GV_RASTER_LIBRARY, "gv::raster::"},      {GV_FEATURE_LIBRARY, ""},
                        {GV_TABLE_LIBRARY, ""},                   {GV_PICTURE_LIBRARY, ""},
                        {GV_ANALYSIS_LIBRARY, "gv::analysis::Matrix"}, {GV_TEST_ALPHA_LIBRARY, ""},
                        {GV_TEST_BETA_LIBRARY, ""}};
  const std::set<std::string> entryPoints{"DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                                          "DllUnregisterServer"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.library);
    std::set<std::string> entries;
    std::vector<std::string> classNames;
    for (const Symbol& s : exportedSymbols(c.library)) {
      // A GNU-unique symbol keeps the dynamic loader from ever unloading.
      EXPECT_NE(s.type, 'u') << s.name;
      if (entryPoints.count(s.name)) {
        entries.insert(s.name);
        continue;
      }
      const std::string scope = c.scope;
      const bool documented = !scope.empty() && (s.name.rfind(scope, 0) == 0 ||
                                                 s.name.rfind("vtable for " + scope, 0) == 0 ||
                                                 s.name.rfind("typeinfo for " + scope, 0) == 0 ||
                                                 s.name.rfind("typeinfo name for " + scope, 0) == 0);
      EXPECT_TRUE(documented) << "exported: " << s.name;
      if (documented) classNames.push_back(s.name);
    }
    EXPECT_EQ(entries, entryPoints);
    if (std::string(c.library) == GV_RASTER_LIBRARY) {
      // The engine is still there for native clients.
      for (const char* needed : {"gv::raster::typed_grid<double, gv::raster::dHeader>::open",
                                 "gv::raster::typed_grid<short, gv::raster::sHeader>::open",
                                 "gv::raster::grid::open", "gv::raster::GridManager::getGridType"}) {
        bool found = false;
        for (const std::string& n : classNames) found = found || n.rfind(needed, 0) == 0;
        EXPECT_TRUE(found) << needed;
      }
    }
  }
  // What a client of the interfaces could have linked to by accident.
  void* raster = ::dlopen(GV_RASTER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(raster);
  EXPECT_TRUE(::dlsym(raster, "DllGetClassObject"));
  EXPECT_FALSE(::dlsym(raster, "_ZN7IgvGrid4uuidE"));  // IgvGrid::uuid
  EXPECT_FALSE(::dlsym(raster, "_ZTI7IgvGrid"));       // typeinfo for IgvGrid
  ::dlclose(raster);
}

// True when the library's file is mapped into this process.
bool mapped(const std::string& library) {
  char resolved[PATH_MAX];
  const std::string path = ::realpath(library.c_str(), resolved) ? resolved : library;
  return readFile("/proc/self/maps").find(path) != std::string::npos;
}

TEST(Unloading, CoFreeUnusedLibrariesUnloadsAServerOnceItsLastObjectIsGone) {
  struct Case {
    const char* library;
    const char* progId;
  };
  for (const Case& c : {Case{GV_TEST_ALPHA_LIBRARY, "Gvtestalpha.gvTestWidget"},
                        Case{GV_RASTER_LIBRARY, "Gvraster.gvGrid"}}) {
    SCOPED_TRACE(c.library);
    ScopedRegistry scoped({c.library});  // loads and closes it once to register
    CoFreeUnusedLibraries();             // whatever earlier tests left idle
    ASSERT_FALSE(mapped(c.library)) << "still loaded before the test";
    for (int round = 0; round < 2; ++round) {  // and it loads again afresh
      {
        ComPtr<IDispatch> object;
        ASSERT_EQ(gv::platform::createInstance(c.progId, object), S_OK);
        if (auto grid = object.as<IgvGrid>()) {
          ComPtr<IgvHeader> header;  // an object of the library made by another of its objects
          EXPECT_EQ(grid->get_Header(header.put()), S_OK);
        }
        EXPECT_TRUE(mapped(c.library));
        CoFreeUnusedLibraries();  // live objects keep it
        EXPECT_TRUE(mapped(c.library));
      }
      CoFreeUnusedLibraries();
      EXPECT_FALSE(mapped(c.library));
    }
  }
}

}  // namespace
}  // namespace gv::test
