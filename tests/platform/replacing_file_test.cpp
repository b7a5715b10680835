// ReplacingFile: the target is the old file or the complete new one, its
// temporary is recognisable by name, and temporaries of processes that are
// gone are cleared by the next save into their directory.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "gv/platform/file_io.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::ReplacingFile;

std::vector<std::string> namesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A process id that no process has: a child that has exited and was reaped.
pid_t deadProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

TEST(ReplacingFile, TemporaryCarriesTheTargetAndProcessUntilTheCommit) {
  TempDir dir;
  const std::string target = dir.file("dem.bgd");
  writeFile(target, "old");
  ReplacingFile out;
  ASSERT_TRUE(out.create(target));
  out.write(std::string("new content"));
  const std::string prefix = ".dem.bgd.gvtmp-" + std::to_string(::getpid()) + "-";
  std::vector<std::string> names = namesIn(dir.path());
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].substr(0, prefix.size()), prefix);
  EXPECT_EQ(names[0].size(), prefix.size() + 6) << names[0];
  EXPECT_EQ(out.temporaryName(), dir.path() + "/" + names[0]);
  EXPECT_EQ(readFile(target), "old");  // nothing reaches the target before the commit
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(readFile(target), "new content");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"dem.bgd"});
}

TEST(ReplacingFile, FailedOrAbandonedContentLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const std::string target = dir.file("a.asc");
  writeFile(target, "old");
  {
    ReplacingFile out;
    ASSERT_TRUE(out.create(target));
    out.write(std::string("half"));
    out.fail();
    EXPECT_FALSE(out.commit());
  }
  {
    ReplacingFile out;
    ASSERT_TRUE(out.create(target));
    out.write(std::string("never committed"));
  }
  EXPECT_EQ(readFile(target), "old");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a.asc"});
}

TEST(ReplacingFile, SaveRemovesTemporariesOfProcessesThatAreGone) {
  TempDir dir;
  const pid_t dead = deadProcess();
  const std::string stale = ".x.bgd.gvtmp-" + std::to_string(dead) + "-Ab12Cd";
  // Still running (the test itself and init) or not a temporary's name: kept.
  const std::string live = ".y.bgd.gvtmp-" + std::to_string(::getppid()) + "-Ab12Cd";
  const std::string notOurs[] = {".z.gvtmp-" + std::to_string(dead) + "-short", "x.bgd.gvtmp-" + std::to_string(dead) + "-Ab12Cd",
                                 ".notes.txt"};
  writeFile(dir.file(stale), "left by kill -9");
  writeFile(dir.file(live), "being written");
  for (const std::string& name : notOurs) writeFile(dir.file(name), "user file");
  ReplacingFile out;
  ASSERT_TRUE(out.create(dir.file("new.asc")));
  ASSERT_TRUE(out.commit());
  std::vector<std::string> expected = {live, "new.asc"};
  for (const std::string& name : notOurs) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(dir.path()), expected);
}

TEST(ReplacingFile, RemoveTemporariesNowClearsEveryLiveOne) {
  TempDir dir;
  writeFile(dir.file("a"), "old a");
  ReplacingFile first, second;
  ASSERT_TRUE(first.create(dir.file("a")));
  ASSERT_TRUE(second.create(dir.file("b")));
  ASSERT_EQ(namesIn(dir.path()).size(), 3u);
  gv::platform::removeTemporariesNow();
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"a"});
  EXPECT_EQ(readFile(dir.file("a")), "old a");
}

TEST(ReplacingFile, DescriptorWritesAtOffsetsBeforeTheCommit) {
  TempDir dir;
  ReplacingFile out;
  ASSERT_TRUE(out.create(dir.file("d.bgd")));
  out.write(std::string("0123456789"));
  const int fd = out.descriptor();
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(gv::platform::pwriteFull(fd, "ab", 2, 4));
  ASSERT_TRUE(out.commit());
  EXPECT_EQ(readFile(dir.file("d.bgd")), "0123ab6789");
}

}  // namespace
}  // namespace gv::test
