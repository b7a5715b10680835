// Linked into every test program: after each test, and after each test
// suite (whose set-up may hold objects across its tests), no loaded server
// may still have a live object, class factory or lock that was not alive
// when the test began, and no GDI context or bitmap may be left over. A test
// that leaves one fails, by name, so leaks of objects are found where they
// happen and not as a library that never unloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gv/platform/gdi.h"
#include "gv/platform/servers_in_use.h"

namespace {

struct Alive {
  std::vector<std::string> servers;
  long gdiObjects = 0;

  static Alive now() { return {gv::platform::serversInUse(), gv::platform::liveGdiObjects()}; }
};

bool holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Fails for what is alive now and was not in before; what it blamed is added
// to alsoBlamed, so that the suite's check does not report it again.
void expectNothingNewAlive(const Alive& before, const char* what, Alive* alsoBlamed = nullptr) {
  const Alive after = Alive::now();
  for (const std::string& server : after.servers) {
    if (holds(before.servers, server)) continue;
    ADD_FAILURE() << server << " still has a live object, class factory or lock after " << what
                  << " (DllCanUnloadNow does not answer S_OK): a reference was not released";
    if (alsoBlamed && !holds(alsoBlamed->servers, server)) alsoBlamed->servers.push_back(server);
  }
  if (after.gdiObjects <= before.gdiObjects) return;
  ADD_FAILURE() << after.gdiObjects - before.gdiObjects << " GDI context(s) or bitmap(s) left alive after "
                << what << " (deleted by nobody)";
  if (alsoBlamed) alsoBlamed->gdiObjects += after.gdiObjects - before.gdiObjects;
}

class LeftAliveCheck final : public testing::EmptyTestEventListener {
  void OnTestSuiteStart(const testing::TestSuite&) override { suite_ = Alive::now(); }
  void OnTestStart(const testing::TestInfo&) override { test_ = Alive::now(); }
  // Runs after the fixture is destroyed, before the result is printed (the
  // end events reach listeners in reverse order of registration).
  void OnTestEnd(const testing::TestInfo&) override { expectNothingNewAlive(test_, "the test", &suite_); }
  void OnTestSuiteEnd(const testing::TestSuite&) override {
    expectNothingNewAlive(suite_, "the test suite's tear-down");
  }

  Alive suite_, test_;
};

// Registered once per program, before main: gtest_main only adds its own
// printers after it.
[[maybe_unused]] const bool registered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new LeftAliveCheck);
  return true;
}();

}  // namespace
