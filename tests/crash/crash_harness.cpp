// Kills saves of every kind with SIGKILL at random moments and checks what
// is left: the target set is byte for byte the old one or the complete new
// one (the new one made first by an uninterrupted run), the inputs are
// unchanged, and a later save into the directory leaves no temporary of a
// dead process. A set killed between two of its renames counts as
// "completed" when its journal makes it the new one, as the next open or
// save does; anything else is "mixed". Two SIGTERMs per kind must each leave
// the old or the new set and no temporary of their own. Prints one line per kind;
// exits 1 when any check failed.
//
//   gv_crash_test [--kills N] [--kinds NAME,NAME...] [--seed S]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <tuple>

#include "file_sets.h"
#include "gv/platform/replacing_files.h"
#include "gv/platform/temporaries_on_signals.h"
#include "save_kinds.h"
#include "test_support.h"

namespace gv::crash {
namespace {

using Clock = std::chrono::steady_clock;
using gv::test::readFile;
using gv::test::writeFile;

const std::string gvPath = std::string(GV_BIN_DIR) + "/gv";

struct Options {
  int kills = 10;
  std::vector<std::string> kinds;
  unsigned seed = 2026;
};

struct Counts {
  int kills = 0, old = 0, fresh = 0, completed = 0, mixed = 0, endedFirst = 0, journals = 0, leftovers = 0, inputsChanged = 0;
  std::string sigterm = "-";
  std::string problem;  // the first failure, in words
};

// A started save: the child, and when its save began.
struct Run {
  pid_t pid = -1;
  Clock::time_point started;
  bool ok = false;
};

class KindRunner {
 public:
  KindRunner(const SaveKind& kind, std::string dir) : kind_(kind), dir_(std::move(dir)) {
    for (const std::string& a : kind_.args) {
      if (a.rfind("../inputs/", 0) != 0) continue;
      inputs_.push_back(a);
      const std::string stem = a.substr(0, a.size() - 4);
      if (a.ends_with(".shp")) inputs_.insert(inputs_.end(), {stem + ".shx", stem + ".dbf"});
      if (a.ends_with(".bmp")) inputs_.push_back(stem + ".bpw");
    }
    inputs_.insert(inputs_.end(), kind_.inputs.begin(), kind_.inputs.end());
  }

  Counts run(int kills, std::mt19937& random) {
    Counts counts;
    if (!prepare(counts)) return counts;
    // The new set, from uninterrupted runs; the time a save takes up to its
    // last rename, the middle one of three runs: on a loaded machine the
    // fastest would time the kills too early to reach the renames, the
    // slowest so late that many runs end first.
    std::vector<double> took;
    for (int i = 0; i < 3; ++i) {
      writeSet(dir_, kind_.targets, old_);
      const auto [status, seconds] = runToEnd();
      if (status != 0) return failed(counts, "the uninterrupted save failed (status " + std::to_string(status) + ")");
      took.push_back(seconds);
      const FileSet made = readSet(dir_, kind_.targets);
      if (i > 0 && made != fresh_) return failed(counts, "two uninterrupted saves made different files");
      fresh_ = made;
    }
    std::sort(took.begin(), took.end());
    const double saveSeconds = took[1];
    if (fresh_ == old_) return failed(counts, "the new files equal the old ones");
    std::uniform_real_distribution<double> anywhere(0.0, 1.0), nearTheEnd(0.8, 1.0);
    for (int k = 0; k < kills; ++k) {
      // Half the kills anywhere in the save, half in its last fifth, where
      // the syncs and the renames are; a little past the end too, as a run
      // may be slower than the measured one.
      const double fraction = (k % 2 == 0 ? anywhere(random) : nearTheEnd(random)) * 1.05;
      killOnce(counts, SIGKILL, saveSeconds * fraction);
    }
    // A catchable signal, half-way and near the end (where a set's renames
    // are, with signals held back): gv, and a program saving through the
    // objects that asks the platform to, removes its temporaries and ends.
    std::string sigterms;
    for (const double fraction : {0.5, 0.95}) {
      Counts term;
      const pid_t pid = killOnce(term, SIGTERM, saveSeconds * fraction);
      std::string left = term.mixed ? "MIXED" : term.completed ? "SPLIT" : term.old ? "old" : "new";
      if (term.completed) failed(counts, "a SIGTERM came between two renames of the set");
      counts.inputsChanged += term.inputsChanged;
      for (const Leftover& l : leftoversIn(dir_))
        if (l.owner == pid) {
          left = "LEFT";
          failed(counts, "SIGTERM left " + l.name);
        }
      if (!term.problem.empty()) failed(counts, "SIGTERM: " + term.problem);
      sigterms += (sigterms.empty() ? "" : ",") + left;
    }
    counts.sigterm = sigterms;
    // A later save into the directory clears what the kills left.
    writeSet(dir_, kind_.targets, old_);
    if (runToEnd().first != 0) return failed(counts, "the save after the kills failed");
    if (readSet(dir_, kind_.targets) != fresh_) failed(counts, "the save after the kills made other files");
    for (const Leftover& l : leftoversIn(dir_)) {
      ++counts.leftovers;
      if (counts.problem.empty()) counts.problem = "left over: " + l.name;
    }
    return counts;
  }

 private:
  Counts& failed(Counts& counts, const std::string& why) {
    if (counts.problem.empty()) counts.problem = why;
    return counts;
  }

  bool prepare(Counts& counts) {
    if (::mkdir(dir_.c_str(), 0755) != 0) return failed(counts, "cannot make " + dir_), false;
    for (const std::string& name : kind_.copies) writeFile(dir_ + "/" + name, readFile(dir_ + "/../inputs/" + name));
    if (!kind_.oldArgs.empty()) {
      const Run r = start(kind_.oldArgs, nullptr);
      int status = 0;
      ::waitpid(r.pid, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return failed(counts, "making the old files failed"), false;
    }
    old_ = readSet(dir_, kind_.targets);
    inputBytes_ = readSet(dir_, inputs_);
    for (std::size_t i = 0; i < inputs_.size(); ++i)
      if (!inputBytes_[i]) return failed(counts, "missing input " + inputs_[i]), false;
    return true;
  }

  // Starts the save (or, with args, gv with those arguments); started is
  // when the save itself begins: the child's start for gv, the mark of an
  // object save.
  Run start(const std::vector<std::string>& args, int* markFd) {
    int marks[2] = {-1, -1};
    if (markFd && ::pipe2(marks, O_CLOEXEC) != 0) return {};
    Run r;
    r.started = Clock::now();
    r.pid = ::fork();
    if (r.pid == 0) {
      if (::chdir(dir_.c_str()) != 0) ::_exit(120);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      if (kind_.ownRegistry) ::setenv("GV_REGISTRY", (dir_ + "/reg.reg").c_str(), 1);
      if (markFd) {
        // As gv does, and as any program saving through the objects should.
        gv::platform::removeTemporariesOnSignals();
        ::_exit(kind_.objectSave(marks[1]));
      }
      std::vector<std::string> argv = {gvPath};
      argv.insert(argv.end(), args.begin(), args.end());
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    if (markFd) {
      ::close(marks[1]);
      *markFd = marks[0];
      // The save begins when the child says so (or ends before that).
      char byte = 0;
      pollfd p{marks[0], POLLIN, 0};
      if (::poll(&p, 1, 60000) == 1 && ::read(marks[0], &byte, 1) == 1) r.started = Clock::now();
    }
    r.ok = r.pid > 0;
    return r;
  }

  Run startSave(int& markFd) {
    markFd = -1;
    return start(kind_.args, kind_.objectSave ? &markFd : nullptr);
  }

  // The targets as stat(2) sees them: a rename over one changes its inode.
  std::vector<std::tuple<bool, ino_t, off_t, long>> signature() const {
    std::vector<std::tuple<bool, ino_t, off_t, long>> all;
    for (const std::string& name : kind_.targets) {
      struct stat st {};
      const bool there = ::stat((dir_ + "/" + name).c_str(), &st) == 0;
      all.emplace_back(there, there ? st.st_ino : 0, there ? st.st_size : 0, there ? st.st_mtim.tv_nsec : 0);
    }
    return all;
  }

  // Runs the save to its end: its exit status, and the seconds from the
  // start of the save to the last change of a target (its last rename;
  // what the process does after that, such as releasing its objects or a
  // sanitizer's exit checks, is no part of the save).
  std::pair<int, double> runToEnd() {
    int markFd = -1;
    const Run r = startSave(markFd);
    auto seen = signature();
    Clock::time_point lastChange = r.started;
    int status = 0;
    while (::waitpid(r.pid, &status, WNOHANG) == 0) {
      const auto now = signature();
      if (now != seen) {
        seen = now;
        lastChange = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (signature() != seen || lastChange == r.started) lastChange = Clock::now();
    if (markFd >= 0) ::close(markFd);
    const double seconds = std::chrono::duration<double>(lastChange - r.started).count();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), seconds};
  }

  pid_t killOnce(Counts& counts, int signal, double afterSeconds) {
    writeSet(dir_, kind_.targets, old_);
    int markFd = -1;
    const Run r = startSave(markFd);
    std::this_thread::sleep_until(r.started + std::chrono::duration<double>(afterSeconds));
    ::kill(r.pid, signal);
    int status = 0;
    ::waitpid(r.pid, &status, 0);
    if (markFd >= 0) ::close(markFd);
    ++counts.kills;
    if (!WIFSIGNALED(status)) ++counts.endedFirst;
    killed_.push_back(r.pid);
    bool journalLeft = false;
    for (const Leftover& l : leftoversIn(dir_)) {
      if (l.owner == r.pid && l.name.find(".gvset-") != std::string::npos) journalLeft = true;
      // What a kill leaves is named for a process that was killed.
      if (std::find(killed_.begin(), killed_.end(), l.owner) == killed_.end()) failed(counts, "left over: " + l.name);
    }
    counts.journals += journalLeft;
    // What the next open of the set (or save into its directory) sees: the
    // set its journal completes, if the kill left one. Killed between two
    // renames, the set on disk is mixed until then.
    const FileSet now = readSet(dir_, kind_.targets);
    gv::platform::completeInterruptedSaves(dir_ + "/" + kind_.targets[0]);
    const FileSet opened = readSet(dir_, kind_.targets);
    if (opened != old_ && opened != fresh_) {
      ++counts.mixed;
      failed(counts, "a kill after " + std::to_string(afterSeconds) + " s left files neither old nor new");
      for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i]) writeFile(dir_ + "/mixed-" + std::to_string(counts.mixed) + "-" + kind_.targets[i], *now[i]);
    } else if (now == old_) {
      ++counts.old;
    } else if (now == fresh_) {
      ++counts.fresh;
    } else {
      ++counts.completed;
    }
    if (readSet(dir_, inputs_) != inputBytes_) {
      ++counts.inputsChanged;
      failed(counts, "an input changed");
      writeSet(dir_, inputs_, inputBytes_);
    }
    return r.pid;
  }

  const SaveKind& kind_;
  const std::string dir_;
  std::vector<std::string> inputs_;
  std::vector<pid_t> killed_;
  FileSet old_, fresh_, inputBytes_;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--kills" && i + 1 < argc) o.kills = std::atoi(argv[++i]);
    else if (a == "--seed" && i + 1 < argc) o.seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    else if (a == "--kinds" && i + 1 < argc) {
      std::string list = argv[++i];
      for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        o.kinds.push_back(list.substr(at, comma - at));
        at = comma + 1;
      }
    } else {
      std::fprintf(stderr, "usage: gv_crash_test [--kills N] [--kinds NAME,...] [--seed S]\n");
      return false;
    }
  }
  return o.kills > 0;
}

bool registerLibraries(const std::string& registry) {
  ::setenv("GV_REGISTRY", registry.c_str(), 1);
  const std::string command = "'" + gvPath + "' register " GV_RASTER_LIBRARY " " GV_FEATURE_LIBRARY
                              " " GV_TABLE_LIBRARY " " GV_PICTURE_LIBRARY " " GV_ANALYSIS_LIBRARY " >/dev/null";
  return std::system(command.c_str()) == 0;
}

}  // namespace
}  // namespace gv::crash

int main(int argc, char** argv) {
  using namespace gv::crash;
  Options options;
  if (!parse(argc, argv, options)) return 2;
  const char* tmp = std::getenv("TMPDIR");
  std::string root = std::string(tmp && *tmp ? tmp : "/tmp") + "/gv-crash-XXXXXX";
  if (!::mkdtemp(root.data())) return 2;
  const std::string inputs = root + "/inputs";
  ::mkdir(inputs.c_str(), 0755);
  if (!registerLibraries(root + "/gv.registry") || !makeInputs(inputs, gvPath)) return 1;

  std::mt19937 random(options.seed);
  std::printf("%-22s %6s %5s %5s %10s %6s %12s %9s %11s %15s %9s\n", "kind", "kills", "old", "new", "completed",
              "mixed", "ended-first", "journals", "temps-left", "inputs-changed", "sigterm");
  bool allGood = true;
  int ran = 0;
  for (const SaveKind& kind : saveKinds()) {
    if (!options.kinds.empty() && std::find(options.kinds.begin(), options.kinds.end(), kind.name) == options.kinds.end())
      continue;
    ++ran;
    KindRunner runner(kind, root + "/" + kind.name);
    const Counts c = runner.run(options.kills, random);
    std::printf("%-22s %6d %5d %5d %10d %6d %12d %9d %11d %15d %9s\n", kind.name.c_str(), c.kills, c.old, c.fresh,
                c.completed, c.mixed, c.endedFirst, c.journals, c.leftovers, c.inputsChanged, c.sigterm.c_str());
    if (!c.problem.empty()) {
      std::printf("  %s: %s\n", kind.name.c_str(), c.problem.c_str());
      allGood = false;
    }
    std::fflush(stdout);
  }
  if (ran == 0) {
    std::fprintf(stderr, "no such kind\n");
    return 2;
  }
  if (allGood) std::system(("rm -rf '" + root + "'").c_str());
  else std::printf("files kept in %s\n", root.c_str());
  return allGood ? 0 : 1;
}
