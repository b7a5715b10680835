// The registry stand-in: keys and values, case rules, persistence, atomic
// replacement and concurrent writers.
#include "gv/platform/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace gv::test {
namespace {

namespace registry = gv::platform::registry;
constexpr auto kClasses = registry::Root::ClassesRoot;
constexpr auto kMachine = registry::Root::LocalMachine;

TEST(Registry, ValuesKeysAndCase) {
  ScopedRegistry scoped;
  EXPECT_EQ(registry::filePath(), scoped.file());
  EXPECT_FALSE(registry::getValue(kClasses, "CLSID").has_value());
  ASSERT_EQ(registry::update([](registry::Editor& e) {
              e.setValue(kClasses, "Soft\\Key", "", "default");
              e.setValue(kClasses, "Soft\\Key", "Name", "first");
              e.setValue(kClasses, "soft\\KEY", "NAME", "second");  // same key, same value
              e.createKey(kClasses, "Soft\\Key\\Empty");
              e.setValue(kMachine, "Soft\\Key", "", "other root");
            }),
            S_OK);
  EXPECT_EQ(registry::getValue(kClasses, "SOFT\\key"), "default");
  EXPECT_EQ(registry::getValue(kClasses, "Soft\\Key", "name"), "second");
  EXPECT_EQ(registry::getValue(kMachine, "Soft\\Key"), "other root");
  EXPECT_TRUE(registry::keyExists(kClasses, "\\Soft\\Key\\Empty\\"));
  EXPECT_FALSE(registry::getValue(kClasses, "Soft\\Key\\Empty").has_value());  // no default value
  EXPECT_EQ(registry::subkeys(kClasses, "Soft\\Key"), std::vector<std::string>{"Empty"});
  const auto values = registry::values(kClasses, "Soft\\Key");
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].first, "Name");  // keeps the case it was created with
}

TEST(Registry, TextsWithQuotesBackslashesAndNewlinesSurviveTheFile) {
  ScopedRegistry scoped;
  const std::string tricky = "C:\\Program Files\\\"ESRI\"\nline two ]= @";
  registry::update([&](registry::Editor& e) { e.setValue(kMachine, "software\\esri\\a b", "PATH", tricky); });
  // Another file state forces a reparse from disk.
  const std::string text = readFile(scoped.file());
  writeFile(scoped.file() + ".copy", text);
  ::setenv("GV_REGISTRY", (scoped.file() + ".copy").c_str(), 1);
  EXPECT_EQ(registry::getValue(kMachine, "software\\esri\\a b", "path"), tricky);
  ::setenv("GV_REGISTRY", scoped.file().c_str(), 1);
}

TEST(Registry, DeleteTreeRemovesEverythingBelowOnly) {
  ScopedRegistry scoped;
  registry::update([](registry::Editor& e) {
    e.setValue(kClasses, "CLSID\\{A}\\InprocServer32", "", "a.so");
    e.setValue(kClasses, "CLSID\\{B}", "", "b");
  });
  registry::update([](registry::Editor& e) {
    e.deleteTree(kClasses, "clsid\\{a}");
    e.deleteTree(kClasses, "CLSID\\{missing}");
    e.deleteTree(kClasses, "");  // a root itself is never removed
  });
  EXPECT_FALSE(registry::keyExists(kClasses, "CLSID\\{A}"));
  EXPECT_EQ(registry::getValue(kClasses, "CLSID\\{B}"), "b");
}

TEST(Registry, DamagedLinesLoseOnlyThemselves) {
  ScopedRegistry scoped;
  writeFile(scoped.file(),
            "GV Registry 1\n[HKEY_CLASSES_ROOT\\Good]\n@=\"kept\"\n\"Broken=\"no close\n"
            "garbage line\n[HKEY_NOWHERE\\X]\n@=\"dropped\"\n[HKEY_LOCAL_MACHINE\\Also]\r\n\"V\"=\"crlf\"\r\n");
  EXPECT_EQ(registry::getValue(kClasses, "Good"), "kept");
  EXPECT_EQ(registry::getValue(kMachine, "Also", "V"), "crlf");
  EXPECT_FALSE(registry::keyExists(kClasses, "X"));
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  ScopedRegistry scoped;
  constexpr int kWriters = 4, kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0; i < kEach; ++i)
        registry::update([&](registry::Editor& e) {
          e.setValue(kClasses, "Race\\w" + std::to_string(w) + "_" + std::to_string(i), "", "x");
        });
      ::_exit(0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(registry::subkeys(kClasses, "Race").size(), static_cast<size_t>(kWriters * kEach));
}

TEST(Registry, UnwritableLocationFailsAndChangesNothing) {
  ScopedRegistry scoped;
  ::setenv("GV_REGISTRY", "/proc/gv-cannot-write/registry.reg", 1);
  EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_WRITEREGDB);
  ::setenv("GV_REGISTRY", scoped.file().c_str(), 1);
}

}  // namespace
}  // namespace gv::test
