// The registry stand-in: keys and values, case rules, persistence, atomic
// replacement and concurrent writers.
#include "gv/platform/registry.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "test_support.h"

namespace gv::test {
namespace {

namespace registry = gv::platform::registry;
constexpr auto kClasses = registry::Root::ClassesRoot;
constexpr auto kMachine = registry::Root::LocalMachine;

TEST(Registry, ValuesKeysAndCase) {
  // The scoped object gives the test a registry file of its own, which filePath() must report
  // before anything is written.
  ScopedRegistry scoped;
  EXPECT_EQ(registry::filePath(), scoped.file());
  EXPECT_FALSE(registry::getValue(kClasses, "CLSID").has_value());
  // All five edits go through one editor inside a single update, and the reads below see them once
  // it has returned.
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
  // Backslashes at the start and end of a path are ignored.
  EXPECT_TRUE(registry::keyExists(kClasses, "\\Soft\\Key\\Empty\\"));
  // A key can exist without a default value, so a missing value does not prove a missing key.
  EXPECT_FALSE(registry::getValue(kClasses, "Soft\\Key\\Empty").has_value());  // no default value
  EXPECT_EQ(registry::subkeys(kClasses, "Soft\\Key"), std::vector<std::string>{"Empty"});
  const auto values = registry::values(kClasses, "Soft\\Key");
  // The default value and Name make two; the write to NAME changed the existing value instead of
  // adding a third.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].first, "Name");  // keeps the case it was created with
}

TEST(Registry, TextsWithQuotesBackslashesAndNewlinesSurviveTheFile) {
  ScopedRegistry scoped;
  // The text holds the characters that the file format itself uses as marks, so unescaped writing
  // would split it into false lines or end the quotes early.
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
  // The path to delete is matched without regard to case, and deleting a missing key does nothing.
  // The sibling {B} shows that neither the parent nor the empty path took more with it.
  registry::update([](registry::Editor& e) {
    e.deleteTree(kClasses, "clsid\\{a}");
    e.deleteTree(kClasses, "CLSID\\{missing}");
    e.deleteTree(kClasses, "");  // a root itself is never removed
  });
  EXPECT_FALSE(registry::keyExists(kClasses, "CLSID\\{A}"));
  EXPECT_EQ(registry::getValue(kClasses, "CLSID\\{B}"), "b");
}

TEST(Registry, AKeyWithManySubkeysKeepsTheirCaseRulesOrderAndRemovals) {
  // Enough subkeys that a key finds them by name rather than in a row; the
  // file written in between is read back through the same lookups.
  ScopedRegistry scoped;
  constexpr int kCount = 100;
  const auto name = [](int i) { return "Sub" + std::to_string(i) + "Key"; };
  registry::update([&](registry::Editor& e) {
    for (int i = 0; i < kCount; ++i) e.setValue(kClasses, "Many\\" + name(i), "", std::to_string(i));
    e.setValue(kClasses, "many\\SUB7KEY", "", "seven again");  // the same key, other case
  });
  // Key 50 is removed and created again within one update, so the lookup by name must forget the
  // old entry before the new one is added.
  registry::update([&](registry::Editor& e) {
    e.deleteTree(kClasses, "MANY\\sub50key");
    e.setValue(kClasses, "Many\\" + name(50), "", "back, last");
    e.deleteTree(kClasses, "Many\\sub3KEY");
  });
  // Subkeys are listed in the order of their creation. A key that was deleted and made again goes
  // to the end, which leaves 98 old names followed by Sub50Key, 99 in all.
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i)
    if (i != 3 && i != 50) expected.push_back(name(i));
  expected.push_back(name(50));
  EXPECT_EQ(registry::subkeys(kClasses, "Many"), expected);
  EXPECT_EQ(registry::getValue(kClasses, "MANY\\SUB7KEY"), "seven again");
  EXPECT_EQ(registry::getValue(kClasses, "many\\sub50key"), "back, last");
  EXPECT_EQ(registry::getValue(kClasses, "Many\\Sub99Key"), "99");
  EXPECT_FALSE(registry::keyExists(kClasses, "Many\\Sub3Key"));
  EXPECT_FALSE(registry::keyExists(kClasses, "Many\\Sub100Key"));
  // Written once per key, whatever case the lines of a file use.
  const std::string text = readFile(scoped.file());
  // Equal first and last positions mean the heading does not occur twice, even though the key was
  // also written as SUB7KEY.
  EXPECT_EQ(text.find("\\Sub7Key]"), text.rfind("\\Sub7Key]"));
  // The added heading spells an existing key in other letters. Its value must join that key's own,
  // and the count of subkeys must not grow.
  writeFile(scoped.file(), text + "[HKEY_CLASSES_ROOT\\MANY\\SUB8KEY]\n\"Also\"=\"merged\"\n");
  EXPECT_EQ(registry::getValue(kClasses, "Many\\Sub8Key"), "8");
  EXPECT_EQ(registry::getValue(kClasses, "Many\\Sub8Key", "also"), "merged");
  EXPECT_EQ(registry::subkeys(kClasses, "Many").size(), expected.size());
}

TEST(Registry, DamagedLinesLoseOnlyThemselves) {
  ScopedRegistry scoped;
  // The heading with an unknown root must also end the section before it. Otherwise its default
  // value would overwrite the one in Good, which is read back below as kept.
  writeFile(scoped.file(),
            "GV Registry 1\n[HKEY_CLASSES_ROOT\\Good]\n@=\"kept\"\n\"Broken=\"no close\n"
            "garbage line\n[HKEY_NOWHERE\\X]\n@=\"dropped\"\n[HKEY_LOCAL_MACHINE\\Also]\r\n\"V\"=\"crlf\"\r\n");
  EXPECT_EQ(registry::getValue(kClasses, "Good"), "kept");
  EXPECT_EQ(registry::getValue(kMachine, "Also", "V"), "crlf");
  EXPECT_FALSE(registry::keyExists(kClasses, "X"));
}

TEST(Registry, KeysNestedBeyondTheDepthLimitAreDamagedEntries) {
  // A million levels: freeing or writing such a tree recursively overflowed
  // the stack of any process reading the registry.
  ScopedRegistry scoped;
  std::string deep = "[HKEY_CLASSES_ROOT";
  for (int i = 0; i < 1000000; ++i) deep += "\\k";
  std::string limit = "[HKEY_CLASSES_ROOT";
  // 512 levels below the root are the deepest key accepted; the file also holds one with 513 and
  // one with a million.
  for (int i = 0; i < 512; ++i) limit += "\\k";
  writeFile(scoped.file(), "GV Registry 1\n" + deep + "]\n@=\"deep\"\n" + limit + "]\n@=\"at the limit\"\n" +
                               limit + "\\k]\n@=\"one too deep\"\n[HKEY_CLASSES_ROOT\\Good]\n@=\"kept\"\n");
  EXPECT_EQ(registry::getValue(kClasses, "Good"), "kept");
  // The bracket and root name take 18 characters, so what remains is the path with a leading
  // backslash.
  EXPECT_EQ(registry::getValue(kClasses, limit.substr(18)), "at the limit");
  EXPECT_FALSE(registry::keyExists(kClasses, limit.substr(18) + "\\k"));
  // An update writes the tree back out, so this exercises writing as well as reading after the
  // deep entries were dropped.
  ASSERT_EQ(registry::update([](registry::Editor& e) { e.setValue(kClasses, "New", "", "added"); }), S_OK);
  EXPECT_EQ(registry::getValue(kClasses, "Good"), "kept");
  EXPECT_EQ(registry::getValue(kClasses, "New"), "added");
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  ScopedRegistry scoped;
  constexpr int kWriters = 4, kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each key gets an update of its own, so the four processes read and replace the file in
      // turn 100 times. If two of them started from the same old contents, the later one would
      // erase the other's key and the final count would fall short.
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
    // A child that crashed would also leave keys missing, so its exit is checked separately from
    // the count.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(registry::subkeys(kClasses, "Race").size(), static_cast<size_t>(kWriters * kEach));
}

TEST(Registry, ThreadsReadAndWriteTogetherWithoutLosingAnything) {
  ScopedRegistry scoped;
  constexpr int kWriters = 4, kEach = 20;
  std::vector<std::thread> threads;
  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  // The reader sits at index 0, and the joins below depend on that.
  threads.emplace_back([&] {  // a reader that must never see a half-written tree
    while (!done) {
      const size_t seen = registry::subkeys(kClasses, "Race").size();
      if (seen > static_cast<size_t>(kWriters * kEach)) ++failures;
    }
  });
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([&, w] {
      for (int i = 0; i < kEach; ++i)
        if (registry::update([&](registry::Editor& e) {
              e.setValue(kClasses, "Race\\t" + std::to_string(w) + "_" + std::to_string(i), "", "x");
            }) != S_OK)
          ++failures;
    });
  // The writers are joined first, from index 1. The reader loops until done is set, so joining it
  // before that would never return.
  for (size_t t = 1; t < threads.size(); ++t) threads[t].join();
  done = true;
  threads[0].join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(registry::subkeys(kClasses, "Race").size(), static_cast<size_t>(kWriters * kEach));
}

TEST(Registry, UnwritableLocationFailsAndChangesNothing) {
  ScopedRegistry scoped;
  ::setenv("GV_REGISTRY", "/proc/gv-cannot-write/registry.reg", 1);
  // Directories cannot be created under /proc, so the update has no place to write and reports a
  // write error.
  EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_WRITEREGDB);
  ::setenv("GV_REGISTRY", scoped.file().c_str(), 1);
}

TEST(Registry, AFileThatIsNotARegistryIsRefusedAndLeftAsItWas) {
  ScopedRegistry scoped;
  // The first line must match as a whole. A plain prefix test would accept version 10 as version
  // 1, and blank lines ahead of the header are refused too.
  const std::string cases[] = {"my notes\nline two\n", "GV Registry 2\n", "GV Registry 10\n[HKEY_CLASSES_ROOT\\A]\n",
                               std::string("\xff\xfe\0binary", 10), "\n\nGV Registry 1\n"};
  for (const std::string& contents : cases) {
    SCOPED_TRACE(contents);
    writeFile(scoped.file(), contents);
    // The error differs from the one for a file that cannot be read, and the contents are compared
    // afterwards because an update normally replaces the whole file.
    EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_INVALIDVALUE);
    EXPECT_EQ(readFile(scoped.file()), contents);
    EXPECT_NE(registry::lastError().find(scoped.file() + ": not a registry file"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(scoped.file() + ".lock"));  // nothing made beside it either
    // Reading such a file finds no keys, the same as an empty registry, so only update tells the
    // two apart.
    EXPECT_FALSE(registry::keyExists(kClasses, "X"));
  }
  // An empty file holds nothing to lose: it is an empty registry.
  writeFile(scoped.file(), "");
  EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), S_OK);
  // A successful update clears the message left by the failures above.
  EXPECT_EQ(registry::lastError(), "");
  EXPECT_TRUE(registry::keyExists(kClasses, "X"));
  EXPECT_EQ(readFile(scoped.file()).substr(0, 14), "GV Registry 1\n");
}

TEST(Registry, AFileThatCannotBeReadIsNotReplacedByAnEmptyOne) {
  ScopedRegistry scoped;
  ASSERT_EQ(::mkdir(scoped.file().c_str(), 0755), 0);  // a directory in its place
  // Treating an unreadable path as an empty registry would let the update put a new file over it,
  // so the read error has to stop it first.
  EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_READREGDB);
  EXPECT_NE(registry::lastError().find("is a directory"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(scoped.file()));
  // The directory has to go before the FIFO can take the same name.
  ASSERT_EQ(::rmdir(scoped.file().c_str()), 0);
  ASSERT_EQ(::mkfifo(scoped.file().c_str(), 0644), 0);  // must not wait for a writer
  EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_READREGDB);
  EXPECT_FALSE(registry::keyExists(kClasses, "X"));
  EXPECT_TRUE(std::filesystem::is_fifo(scoped.file()));
  ::unlink(scoped.file().c_str());
  if (::geteuid() != 0) {  // permissions do not stop root
    writeFile(scoped.file(), "GV Registry 1\n\n[HKEY_CLASSES_ROOT\\Kept]\n\n");
    const std::string before = readFile(scoped.file());
    // Mode 0200 permits writing but not reading, so the old keys cannot be carried over into a new
    // file.
    ASSERT_EQ(::chmod(scoped.file().c_str(), 0200), 0);
    EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_READREGDB);
    ::chmod(scoped.file().c_str(), 0644);
    EXPECT_EQ(readFile(scoped.file()), before);
  }
}

TEST(Registry, AnUnwritableRegistryStaysByteForByte) {
  ScopedRegistry scoped;
  ASSERT_EQ(registry::update([](registry::Editor& e) { e.setValue(kClasses, "CLSID\\{A}", "", "kept"); }), S_OK);
  const std::string before = readFile(scoped.file());
  // A child whose files may not grow past 64 bytes: every write of the new
  // registry fails, whoever runs the test (permissions do not stop root).
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Going past this limit raises SIGXFSZ, which kills a process by default. With the signal
    // ignored, the write returns an error instead, and update can report it.
    rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const HRESULT hr = registry::update([](registry::Editor& e) {
      // The 100000 characters make sure that the new contents exceed the 64 bytes allowed.
      e.setValue(kClasses, "CLSID\\{B}", "", std::string(100000, 'x'));
    });
    ::_exit(hr == REGDB_E_WRITEREGDB && registry::lastError().find("cannot write") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // The child exits with 0 only if both the error code and the message were right, since its own
  // checks cannot reach the parent's test result.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readFile(scoped.file()), before);
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(scoped.file()).parent_path()))
    EXPECT_EQ(entry.path().filename().string().rfind(".gvtmp-", 0), std::string::npos) << "temporary left";
  if (::geteuid() != 0) {  // a directory that cannot take the temporary
    const std::string dir = std::filesystem::path(scoped.file()).parent_path();
    // Mode 0555 blocks new entries in the directory while the registry file keeps its own
    // permissions, so the failure comes from creating a file beside it.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    EXPECT_EQ(registry::update([](registry::Editor& e) { e.createKey(kClasses, "X"); }), REGDB_E_WRITEREGDB);
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(readFile(scoped.file()), before);
  }
}

}  // namespace
}  // namespace gv::test
