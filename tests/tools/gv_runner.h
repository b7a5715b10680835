// Runs bin/gv as a child process and collects what a user sees: the exit
// status, standard output and error, and the child's peak resident memory.
#pragma once

#include <string>
#include <vector>

namespace gv::test {

struct GvRun {
  int status = -1;  // exit status; -1 when gv did not exit normally
  std::string out;
  std::string err;
  long peakKilobytes = 0;  // the child's own peak resident set size
};

// gv ARGS... with the environment of this process (so the throwaway
// registry of a ScopedRegistry is the one gv uses).
GvRun runGv(const std::vector<std::string>& args);

// A shell tool is on PATH.
bool haveTool(const std::string& name);

}  // namespace gv::test
