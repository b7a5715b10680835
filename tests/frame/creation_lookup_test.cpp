// Creation keeps what it looked up in the registry only while the file is
// unchanged: a change by another process is seen at the very next creation,
// whatever it changed (a class gone, a class moved to another server, a
// programmatic identifier naming another class), and creation on many
// threads at once stays right while the file changes under it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "gv/platform/registry.h"
#include "gv/typelib/gvtestalpha.h"
#include "gv/typelib/gvtestbeta.h"
#include "test_support.h"

namespace gv::test {
namespace {

namespace registry = gv::platform::registry;
using gv::platform::ComPtr;
using gv::platform::guidToString;
constexpr auto kRoot = registry::Root::ClassesRoot;

// Runs change in a child process, so that only the file tells this one.
void inOtherProcess(const std::function<HRESULT()>& change) {
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) ::_exit(change() == S_OK ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

HRESULT setValue(const std::string& key, const std::string& value) {
  return registry::update([&](registry::Editor& e) { e.setValue(kRoot, key, "", value); });
}

HRESULT widgetByProgId() {
  ComPtr<IDispatch> object;
  return gv::platform::createInstance("Gvtestalpha.gvTestWidget", object);
}
HRESULT widgetByClsid() {
  ComPtr<ITestWidget> widget;
  return gv::platform::createInstance(CLSID_gvTestWidget, widget);
}

TEST(CreationLookups, AChangeByAnotherProcessIsSeenAtTheNextCreation) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  ASSERT_EQ(widgetByProgId(), S_OK);
  ASSERT_EQ(widgetByClsid(), S_OK);

  inOtherProcess([] { return ScopedRegistry::unregisterLibrary(GV_TEST_ALPHA_LIBRARY); });
  EXPECT_EQ(widgetByProgId(), CO_E_CLASSSTRING);
  EXPECT_EQ(widgetByClsid(), REGDB_E_CLASSNOTREG);

  inOtherProcess([] { return ScopedRegistry::registerLibrary(GV_TEST_ALPHA_LIBRARY); });
  EXPECT_EQ(widgetByProgId(), S_OK);
  EXPECT_EQ(widgetByClsid(), S_OK);

  // The class moves to a server that is loaded but does not make it; the
  // widget's own server stays loaded meanwhile.
  ComPtr<ITestWidget> kept;
  ASSERT_EQ(gv::platform::createInstance(CLSID_gvTestWidget, kept), S_OK);
  const std::string server = "CLSID\\" + guidToString(CLSID_gvTestWidget) + "\\InprocServer32";
  const std::string alphaPath = *registry::getValue(kRoot, server);
  inOtherProcess([&] { return setValue(server, *registry::getValue(kRoot, "CLSID\\" +
                                                                   guidToString(CLSID_gvTestMaker) +
                                                                   "\\InprocServer32")); });
  EXPECT_EQ(widgetByClsid(), CLASS_E_CLASSNOTAVAILABLE);
  inOtherProcess([&] { return setValue(server, alphaPath); });
  EXPECT_EQ(widgetByClsid(), S_OK);

  // The identifier comes to name the maker.
  inOtherProcess([] { return setValue("Gvtestalpha.gvTestWidget\\CLSID", guidToString(CLSID_gvTestMaker)); });
  ComPtr<IDispatch> object;
  ASSERT_EQ(gv::platform::createInstance("GVTESTALPHA.gvtestwidget", object), S_OK);
  EXPECT_TRUE(object.as<ITestMaker>());
  EXPECT_FALSE(object.as<ITestWidget>());
}

TEST(CreationLookups, ThreadsCreateTogetherWhileTheRegistryChanges) {
  ScopedRegistry scoped({GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  constexpr int kThreads = 6, kCreations = 3000;
  std::atomic<bool> wrong{false};
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCreations; ++i) {
        // The widget's library is never unregistered; the maker's comes and goes.
        if ((t % 2 ? widgetByProgId() : widgetByClsid()) != S_OK) wrong = true;
        ComPtr<ITestMaker> maker;
        const HRESULT hr = gv::platform::createInstance("Gvtestbeta.gvTestMaker", maker);
        if (hr != S_OK && hr != CO_E_CLASSSTRING && hr != REGDB_E_CLASSNOTREG) wrong = true;
        if (hr == S_OK && !maker) wrong = true;
      }
      --running;
    });
  int changes = 0;
  while (running > 0) {
    EXPECT_EQ(ScopedRegistry::unregisterLibrary(GV_TEST_BETA_LIBRARY), S_OK);
    EXPECT_EQ(ScopedRegistry::registerLibrary(GV_TEST_BETA_LIBRARY), S_OK);
    changes += 2;
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(wrong);
  EXPECT_GT(changes, 0);
  ComPtr<ITestMaker> maker;
  EXPECT_EQ(gv::platform::createInstance("Gvtestbeta.gvTestMaker", maker), S_OK);
}

}  // namespace
}  // namespace gv::test
