// Linked into every test program: after each test, after each test suite
// (whose set-up may hold objects across its tests) and at the end of the
// program (a global environment, a static), no loaded server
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

// What was alive before the first test, and what the tests and suites were
// already blamed for.
Alive& programBlamed() {
  static Alive alive;
  return alive;
}

// Torn down after the global environments registered after it: what the
// program itself holds at the end (a static, an environment) against what
// was alive when the program started.
class ProgramCheck final : public testing::Environment {
  void TearDown() override {
    expectNothingNewAlive(programBlamed(), "the last test tear-down (held by the program itself)");
  }
};

class LeftAliveCheck final : public testing::EmptyTestEventListener {
  void OnTestSuiteStart(const testing::TestSuite&) override { suite_ = Alive::now(); }
  void OnTestStart(const testing::TestInfo&) override { test_ = Alive::now(); }
  // Runs after the fixture is destroyed, before the result is printed (the
  // end events reach listeners in reverse order of registration).
  void OnTestEnd(const testing::TestInfo&) override { expectNothingNewAlive(test_, "the test", &suite_); }
  void OnTestSuiteEnd(const testing::TestSuite&) override {
    expectNothingNewAlive(suite_, "the test suite's tear-down", &programBlamed());
  }

  Alive suite_, test_;
};

// Registered once per program, before main: gtest_main only adds its own
// printers after it, and environments registered later are torn down first.
[[maybe_unused]] const bool registered = [] {
  programBlamed() = Alive::now();
  testing::UnitTest::GetInstance()->listeners().Append(new LeftAliveCheck);
  testing::AddGlobalTestEnvironment(new ProgramCheck);
  return true;
}();

}  // namespace
