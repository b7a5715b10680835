// Two processes register and unregister a library each, over and over,
// while this process creates objects and reads the registry file: every
// read finds a whole file, in which each library is registered completely
// or not at all, a library nobody touches stays creatable throughout, and
// no writer's change is lost.
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "gv/typelib/gvraster.h"
#include "gv/typelib/gvtestalpha.h"
#include "gv/typelib/gvtestbeta.h"
#include "test_support.h"

namespace gv::test {
namespace {

using gv::platform::ComPtr;
using Clock = std::chrono::steady_clock;

// Each writer keeps at it this long; CI stays short, a torn read shows up
// within a few hundred writes when the file is not replaced atomically.
constexpr auto kWriterTime = std::chrono::milliseconds(1500);

std::string resolved(const char* path) {
  char buffer[PATH_MAX];
  return ::realpath(path, buffer) ? buffer : path;
}

size_t occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The library's path as the file quotes it: once per class and once for
// its type library when registered.
std::string quotedPath(const std::string& path) { return "\"" + path + "\""; }

struct Writer {
  pid_t pid = -1;
  int rounds = -1;  // read from the pipe the child reports its count on
  int pipe = -1;
};

Writer startWriter(const char* library) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid != 0) {
    ::close(fds[1]);
    return {pid, -1, fds[0]};
  }
  ::close(fds[0]);
  const auto end = Clock::now() + kWriterTime;
  int rounds = 0;
  bool ok = true;
  while (ok && Clock::now() < end) {
    ok = ScopedRegistry::unregisterLibrary(library) == S_OK && ScopedRegistry::registerLibrary(library) == S_OK;
    ++rounds;
  }
  // Exit status: 0 after a clean loop of at least one round; the last write
  // registers, so the file must end with the library in it.
  const bool reported = ::write(fds[1], &rounds, sizeof rounds) == sizeof rounds;
  ::_exit(ok && rounds > 0 && reported ? 0 : 1);
}

struct Registered {
  std::string path;
  size_t entries = 0;  // occurrences of the quoted path when registered
};

TEST(RegistrationRace, ReadersNeverSeeATornFileAndWritersLoseNothing) {
  ScopedRegistry scoped({GV_RASTER_LIBRARY, GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY});
  const std::string initial = readFile(scoped.file());
  std::vector<Registered> libraries;
  for (const char* library : {GV_RASTER_LIBRARY, GV_TEST_ALPHA_LIBRARY, GV_TEST_BETA_LIBRARY}) {
    Registered r{resolved(library)};
    r.entries = occurrences(initial, quotedPath(r.path));
    ASSERT_GE(r.entries, 2u) << r.path;
    libraries.push_back(r);
  }

  std::vector<Writer> writers = {startWriter(GV_TEST_ALPHA_LIBRARY), startWriter(GV_TEST_BETA_LIBRARY)};
  for (const Writer& w : writers) ASSERT_GT(w.pid, 0);

  long reads = 0, torn = 0, headersCreated = 0, widgetsCreated = 0, widgetsAbsent = 0, badCreations = 0;
  std::string firstTorn;
  for (size_t running = writers.size(); running > 0;) {
    const std::string text = readFile(scoped.file());
    ++reads;
    bool whole = text.rfind("GV Registry 1\n", 0) == 0 && text.size() >= 2 && text.ends_with("\n\n");
    for (size_t i = 0; whole && i < libraries.size(); ++i) {
      const size_t n = occurrences(text, quotedPath(libraries[i].path));
      // The raster library is never unregistered; the others come and go whole.
      whole = n == libraries[i].entries || (i > 0 && n == 0);
    }
    if (!whole && torn++ == 0) firstTorn = text;

    ComPtr<IgvHeader> header;
    if (gv::platform::createInstance("Gvraster.gvHeader", header) == S_OK) {
      ++headersCreated;
    } else {
      ++badCreations;
    }
    ComPtr<ITestWidget> widget;
    const HRESULT hr = gv::platform::createInstance("Gvtestalpha.gvTestWidget", widget);
    if (hr == S_OK) {
      ++widgetsCreated;
    } else if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_CLASSSTRING) {
      ++widgetsAbsent;  // caught between an unregistration and the next registration
    } else {
      ++badCreations;
    }

    for (Writer& w : writers) {
      int status = 0;
      if (w.pid > 0 && ::waitpid(w.pid, &status, WNOHANG) == w.pid) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer's registration failed";
        if (::read(w.pipe, &w.rounds, sizeof w.rounds) != sizeof w.rounds) w.rounds = -1;
        ::close(w.pipe);
        w.pid = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(torn, 0) << "of " << reads << " reads; the first:\n" << firstTorn;
  EXPECT_EQ(badCreations, 0) << "of " << reads << " creations of each class";
  EXPECT_EQ(headersCreated, reads);
  EXPECT_EQ(widgetsCreated + widgetsAbsent, reads);
  // A round is one unregistration and one registration.
  for (const Writer& w : writers) EXPECT_GT(w.rounds, 0);
  std::printf("%ld reads and creations against %d and %d writer rounds\n", reads, writers[0].rounds,
              writers[1].rounds);

  // Both writers ended by registering: neither overwrote the other's last change.
  const std::string final = readFile(scoped.file());
  for (const Registered& r : libraries) EXPECT_EQ(occurrences(final, quotedPath(r.path)), r.entries) << r.path;
}

}  // namespace
}  // namespace gv::test
