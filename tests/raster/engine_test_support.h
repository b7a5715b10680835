// Helpers of the engine tests: a recording progress function and small
// file utilities.
#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

namespace gv::test {

// Every report made through recordProgress since the last reset.
inline std::vector<std::pair<int, std::string>>& progressReports() {
  static std::vector<std::pair<int, std::string>> reports;
  return reports;
}
inline void recordProgress(int percent, const char* message) {
  progressReports().emplace_back(percent, message ? message : "");
}

// Runs f with writes limited to limit bytes per file (a write beyond fails
// with EFBIG instead of raising SIGXFSZ).
template <typename F>
void withFileSizeLimit(rlim_t limit, F f) {
  struct rlimit old {};
  ::getrlimit(RLIMIT_FSIZE, &old);
  struct sigaction ignore {}, previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  struct rlimit small = old;
  small.rlim_cur = limit;
  ::setrlimit(RLIMIT_FSIZE, &small);
  f();
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::sigaction(SIGXFSZ, &previous, nullptr);
}

}  // namespace gv::test
