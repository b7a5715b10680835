/*
 * Starts the gv binary with fork and execv, its standard output and error sent to two files in a
 * temporary directory. The parent waits for that child, takes its exit status and resource usage
 * from the same call, and then reads both files back.
 */
#include "gv_runner.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace gv::test {

GvRun runGv(const std::vector<std::string>& args) {
  GvRun run;
  TempDir capture;
  const std::string outFile = capture.file("out"), errFile = capture.file("err");
  std::vector<std::string> argv = {std::string(GV_BIN_DIR) + "/gv"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  // raw points into the strings of argv, so argv must not change from here on.
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  const pid_t child = ::fork();
  if (child < 0) return run;
  if (child == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // _exit skips the destructors of the objects copied from the parent, capture among them.
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  run.out = readFile(outFile);
  run.err = readFile(errFile);
  return run;
}

bool haveTool(const std::string& name) { return runCommand("command -v " + name + " >/dev/null 2>&1") == 0; }

}  // namespace gv::test
