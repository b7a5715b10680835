// ReplacingFile: the target is the old file or the complete new one, its
// temporary is recognisable by name, and temporaries of processes that are
// gone are cleared by the next save into their directory. Sets of files
// replaced together: every member new or every member old, the journal
// that lets the next save complete a set a kill interrupted, scratch
// directories that never pile up.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "gv/platform/file_io.h"
#include "gv/platform/replacing_files.h"
#include "gv/platform/scratch_directory.h"
#include "interrupted_set.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::ReplacingFile;
using gv::platform::ScratchDirectory;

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

// A save of another file into dir: what clears and completes what kills left.
void saveSomethingInto(const TempDir& dir) {
  ReplacingFile out;
  ASSERT_TRUE(out.create(dir.file("other.txt")));
  out.write(std::string("x"));
  ASSERT_TRUE(out.commit());
}

TEST(ReplaceTogether, EveryTargetNewWithItsModeAndThroughItsLink) {
  TempDir dir;
  writeFile(dir.file("a.shp"), "old a");
  ::chmod(dir.file("a.shp").c_str(), 0640);
  writeFile(dir.file("real.shx"), "old b");
  ASSERT_EQ(::symlink("real.shx", dir.file("a.shx").c_str()), 0);
  {
    ScratchDirectory scratch(dir.file("a.shp"));
    ASSERT_FALSE(scratch.path().empty());
    for (const char* name : {"a", "b", "c"}) writeFile(scratch.file(name), std::string("new ") + name);
    ASSERT_TRUE(gv::platform::replaceTogether(
        {{scratch.file("a"), dir.file("a.shp")}, {scratch.file("b"), dir.file("a.shx")}, {scratch.file("c"), dir.file("a.dbf")}}));
  }
  EXPECT_EQ(readFile(dir.file("a.shp")), "new a");
  EXPECT_EQ(readFile(dir.file("real.shx")), "new b");
  EXPECT_EQ(readFile(dir.file("a.dbf")), "new c");
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("a.shp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ASSERT_EQ(::lstat(dir.file("a.shx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // No journal, backup or scratch directory stays.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.dbf", "a.shp", "a.shx", "real.shx"}));
}

TEST(ReplaceTogether, ATargetThatCannotBeReplacedMovesNothing) {
  TempDir dir;
  writeFile(dir.file("a.shp"), "old a");
  ASSERT_EQ(::mkdir(dir.file("a.shx").c_str(), 0755), 0);
  ScratchDirectory scratch(dir.file("a.shp"));
  writeFile(scratch.file("a"), "new a");
  writeFile(scratch.file("b"), "new b");
  EXPECT_FALSE(gv::platform::replaceTogether({{scratch.file("a"), dir.file("a.shp")}, {scratch.file("b"), dir.file("a.shx")}}));
  EXPECT_EQ(readFile(dir.file("a.shp")), "old a");
  // A rename that fails half-way puts the first target back.
  EXPECT_FALSE(gv::platform::replaceTogether({{scratch.file("a"), dir.file("a.shp")}, {scratch.file("gone"), dir.file("a.dbf")}}));
  EXPECT_EQ(readFile(dir.file("a.shp")), "old a");
  std::vector<std::string> names = namesIn(dir.path());
  EXPECT_EQ(names.size(), 3u) << "a.shp, a.shx and the scratch directory, no backup";
}

TEST(ReplaceTogether, CommitTogetherReplacesBothFiles) {
  TempDir dir;
  writeFile(dir.file("m.shp"), "old main");
  ReplacingFile main, index;
  ASSERT_TRUE(main.create(dir.file("m.shp")));
  ASSERT_TRUE(index.create(dir.file("m.shx")));
  main.write(std::string("new main"));
  index.write(std::string("new index"));
  ASSERT_TRUE(gv::platform::commitTogether(main, index));
  EXPECT_EQ(readFile(dir.file("m.shp")), "new main");
  EXPECT_EQ(readFile(dir.file("m.shx")), "new index");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"m.shp", "m.shx"}));
}

// A set killed between its renames: the first target is new, the second
// still old, and the journal lists both. The next save into the directory
// completes the set, and so does opening a member of it.
TEST(ReplaceTogether, TheNextSaveOrOpenCompletesASetAKillInterrupted) {
  for (const bool byOpen : {false, true}) {
    SCOPED_TRACE(byOpen ? "open" : "save");
    TempDir dir;
    const std::string dead = std::to_string(deadProcess());
    const std::string scratch = dir.file(".out.shp.gvtmp-" + dead + "-AbCdEf");
    ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
    writeFile(dir.file("out.shp"), "new main");  // renamed before the kill
    writeFile(dir.file("out.shx"), "old index");
    writeFile(scratch + "/out.shx", "new index");
    writeFile(scratch + "/leftover", "a file the save did not move");
    writeFile(dir.file(".out.shp.gvset-" + dead + "-AbCdEf"),
              journalText({{scratch + "/out.shp", dir.file("out.shp")}, {scratch + "/out.shx", dir.file("out.shx")}}));
    if (byOpen) gv::platform::completeInterruptedSaves(dir.file("out.shp"));
    else saveSomethingInto(dir);
    EXPECT_EQ(readFile(dir.file("out.shp")), "new main");
    EXPECT_EQ(readFile(dir.file("out.shx")), "new index");
    // Opening completes the set; only a save clears the scratch directory.
    std::vector<std::string> expected = {"out.shp", "out.shx"};
    expected.insert(expected.begin(), byOpen ? ".out.shp.gvtmp-" + dead + "-AbCdEf" : "other.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
  }
}

TEST(ReplaceTogether, JournalsThatAreCutShortForeignOrLiveMoveNothing) {
  TempDir dir;
  const std::string dead = std::to_string(deadProcess());
  const std::string live = std::to_string(::getppid());
  const std::string scratch = dir.file(".a.gvtmp-" + dead + "-AbCdEf");
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  writeFile(scratch + "/a", "new a");
  writeFile(dir.file("a"), "old a");
  writeFile(dir.file("user"), "a file of the user");
  // Cut short before its end mark: written before any rename.
  writeFile(dir.file(".a.gvset-" + dead + "-Short1"), journalText({{scratch + "/a", dir.file("a")}}, false));
  // Naming a file that is no temporary of its process.
  writeFile(dir.file(".a.gvset-" + dead + "-Foreig"), journalText({{dir.file("user"), dir.file("a")}}));
  // Of a process that still runs: its save is under way.
  const std::string running = ".a.gvset-" + live + "-Runnin";
  writeFile(dir.file(running), journalText({{scratch + "/a", dir.file("a")}}));
  saveSomethingInto(dir);
  EXPECT_EQ(readFile(dir.file("a")), "old a");
  EXPECT_EQ(readFile(dir.file("user")), "a file of the user");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{running, "a", "other.txt", "user"}));
}

// A set saved through links is replaced, with its journal, where the links
// point: opening a member by its link completes it there.
TEST(ReplaceTogether, OpeningThroughALinkCompletesTheSetWhereTheLinkPoints) {
  TempDir dir;
  const std::string data = dir.file("data");
  ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
  leaveInterruptedSet(data, {{"a.shp", "old a", "new a"}, {"a.dbf", "old b", "new b"}}, 1);
  ASSERT_EQ(::symlink("data/a.dbf", dir.file("a.dbf").c_str()), 0);
  gv::platform::completeInterruptedSaves(dir.file("a.dbf"));
  EXPECT_EQ(readFile(data + "/a.dbf"), "new b");
  EXPECT_EQ(namesIn(data).size(), 3u) << "a.shp, a.dbf and the scratch directory, no journal";
}

// Runs step in a child that may not write in readOnly (but may in the rest
// of root): as root, the child becomes nobody, who owns everything under
// root but readOnly itself for the step; otherwise readOnly is made 0555.
void runUnableToWriteIn(const std::string& root, const std::string& readOnly, const std::function<void()>& step) {
  const bool asRoot = ::geteuid() == 0;
  constexpr uid_t nobody = 65534;
  if (asRoot) {
    ::chmod(root.c_str(), 0755);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      if (entry.path() == readOnly) continue;
      ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
    }
  } else {
    ::chmod(readOnly.c_str(), 0555);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    if (asRoot && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(2);
    step();
    ::_exit(0);
  }
  int status = -1;
  ::waitpid(child, &status, 0);
  if (asRoot) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) ::lchown(entry.path().c_str(), 0, 0);
  } else {
    ::chmod(readOnly.c_str(), 0755);
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A journal whose renames this process may not do is left whole, with the
// files it moves, for the next process that may: nothing half-done.
TEST(ReplaceTogether, AJournalInADirectoryThisProcessMayNotWriteStaysWithItsFiles) {
  TempDir dir;
  const std::string locked = dir.file("locked"), open = dir.file("open");
  ASSERT_EQ(::mkdir(locked.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0755), 0);
  // A set in the locked directory, killed after its first rename.
  const std::string lockedJournal =
      leaveInterruptedSet(locked, {{"a.shp", "old a", "new a"}, {"a.dbf", "old b", "new b"}}, 1);
  // A set whose second target lies in the locked directory (saved through a
  // link), killed before its first rename.
  const std::string dead = std::to_string(deadProcess());
  const std::string scratch = open + "/.c.shp.gvtmp-" + dead + "-AbCdEf";
  ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
  writeFile(open + "/c.shp", "old c");
  writeFile(locked + "/c.dbf", "old d");
  writeFile(scratch + "/c.shp", "new c");
  writeFile(scratch + "/c.dbf", "new d");
  const std::string openJournal = open + "/.c.shp.gvset-" + dead + "-AbCdEf";
  writeFile(openJournal, journalText({{scratch + "/c.shp", open + "/c.shp"}, {scratch + "/c.dbf", locked + "/c.dbf"}}));
  const auto unchanged = [&] {
    EXPECT_EQ(readFile(locked + "/a.shp"), "new a");
    EXPECT_EQ(readFile(locked + "/a.dbf"), "old b");
    EXPECT_EQ(readFile(open + "/c.shp"), "old c");
    EXPECT_EQ(readFile(locked + "/c.dbf"), "old d");
    EXPECT_EQ(::access(lockedJournal.c_str(), F_OK), 0);
    EXPECT_EQ(::access(openJournal.c_str(), F_OK), 0);
    EXPECT_EQ(readFile(scratch + "/c.dbf"), "new d");
  };
  runUnableToWriteIn(dir.path(), locked, [&] {
    // Opening a member, and a save into the open directory, which clears
    // what dead processes left there.
    gv::platform::completeInterruptedSaves(locked + "/a.dbf");
    gv::platform::completeInterruptedSaves(open + "/c.shp");
    ReplacingFile out;
    if (!out.create(open + "/other.txt") || !out.commit()) ::_exit(3);
  });
  unchanged();
  // A process that may write there completes both.
  gv::platform::completeInterruptedSaves(locked + "/a.dbf");
  gv::platform::completeInterruptedSaves(open + "/c.shp");
  EXPECT_EQ(readFile(locked + "/a.dbf"), "new b");
  EXPECT_EQ(readFile(open + "/c.shp"), "new c");
  EXPECT_EQ(readFile(locked + "/c.dbf"), "new d");
  EXPECT_NE(::access(lockedJournal.c_str(), F_OK), 0);
  EXPECT_NE(::access(openJournal.c_str(), F_OK), 0);
}

TEST(ScratchDirectory, GoesWithItsFilesOnASignalAndAfterItsProcess) {
  TempDir dir;
  {
    ScratchDirectory outer(dir.file("out.shp"));
    ScratchDirectory inner(outer.file("out.shp"));
    writeFile(outer.file("a"), "a");
    writeFile(inner.file("b"), "b");
    gv::platform::removeTemporariesNow();
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{});
  }
  // One a killed process left, with a scratch directory of its own inside.
  const std::string dead = std::to_string(deadProcess());
  const std::string left = dir.file(".out.shp.gvtmp-" + dead + "-AbCdEf");
  ASSERT_EQ(::mkdir(left.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((left + "/.out.shp.gvtmp-" + dead + "-GhIjKl").c_str(), 0700), 0);
  writeFile(left + "/.out.shp.gvtmp-" + dead + "-GhIjKl/set.shp", "x");
  writeFile(left + "/out.dbf", "y");
  ScratchDirectory next(dir.file("out.shp"));
  EXPECT_EQ(namesIn(dir.path()).size(), 1u) << "only the new scratch directory";
}

}  // namespace
}  // namespace gv::test
