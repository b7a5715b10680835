/*
 * Holds what the subcommands share: error lines with their exit status, in-place editing of
 * argument lists, the progress display and the choice of registry file. The failure helpers print
 * and return a status, so a command can end with "return fail(...)". takeFlag and takeOption
 * remove what they match, leaving plain arguments to be checked afterwards. A progress bar leaves
 * its line open, so finishBar has to run before an error is printed.
 */
#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "gv/platform/registry.h"
#include "gv/typelib/error_codes.h"

namespace gv::cli {

int fail(long code, const std::string& message) {
  std::fprintf(stderr, "gv: error %ld: %s\n", code, message.c_str());
  return kExitFailure;
}

int failWithTableCode(long code, const std::string& detail) {
  std::string message(gv::typelib::errorText(code));
  if (!detail.empty()) message += ": " + detail;
  return fail(code, message);
}

int failPlain(const std::string& message) {
  std::fprintf(stderr, "gv: error: %s\n", message.c_str());
  return kExitFailure;
}

int usage(const Command& command, const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "gv: %s\n", problem.c_str());
  std::fprintf(stderr, "gv: usage: gv %s\n", command.synopsis);
  return kExitUsage;
}

int checkInput(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return failWithTableCode(gv::typelib::kCouldntOpenFile);
  if (S_ISREG(info.st_mode) || S_ISDIR(info.st_mode)) return 0;
  return failWithTableCode(gv::typelib::kCouldntOpenFile, path + ": is not a regular file");
}

const Command& commandNamed(const char* name) {
  for (const Command& c : commands())
    if (std::string(c.name) == name) return c;
  std::abort();  // a subcommand asking for itself by a wrong name is a programming error
}

bool wantsHelp(const Args& args) {
  return std::find(args.begin(), args.end(), "--help") != args.end() ||
         std::find(args.begin(), args.end(), "-h") != args.end();
}

bool takeFlag(Args& args, const std::string& flag) {
  // A flag said twice is still that flag.
  const auto kept = std::remove(args.begin(), args.end(), flag);
  // Has to be read before the erase, which invalidates kept.
  const bool given = kept != args.end();
  args.erase(kept, args.end());
  return given;
}

bool takeOption(Args& args, const std::string& option, std::string& value, bool& missingValue) {
  missingValue = false;
  for (auto it = args.begin(); it != args.end(); ++it) {
    if (*it == option) {
      // An option without a value also returns false, so callers have to test missingValue to tell
      // it from an absent one.
      if (it + 1 == args.end()) {
        missingValue = true;
        args.erase(it);
        return false;
      }
      // The next argument is taken whatever it looks like: "--type --json" gives the value
      // "--json".
      value = *(it + 1);
      args.erase(it, it + 2);
      return true;
    }
    // The "=" keeps "--types=x" from matching "--type"; "--type=" counts as given, with an empty
    // value.
    if (it->rfind(option + "=", 0) == 0) {
      value = it->substr(option.size() + 1);
      args.erase(it);
      return true;
    }
  }
  return false;
}

Reporter::Reporter(bool progressLines) : lines_(progressLines), bar_(!progressLines && ::isatty(2)) {}

Reporter::~Reporter() { finishBar(); }

void Reporter::onProgress(const std::string&, long percent, const std::string& message) {
  if (lines_) {
    std::fprintf(stderr, "%ld %s\n", percent, message.c_str());
  } else if (bar_) {
    constexpr int kWidth = 30;
    // 50 percent fills 15 of 30 places. Without the clamp, a negative or over-100 percent would
    // make one of the two string lengths negative, which converts to a huge size.
    const long filled = std::clamp(percent, 0L, 100L) * kWidth / 100;
    std::fprintf(stderr, "\r[%s%s] %3ld%% %s\033[K", std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, ' ').c_str(), percent, message.c_str());
    barOpen_ = true;
  }
}

void Reporter::onError(const std::string&, long, const std::string&) {
  // The command reads the code from the object and prints it once.
}

void Reporter::finishBar() {
  if (barOpen_) std::fputc('\n', stderr);
  barOpen_ = false;
}

void selectRegistry(const char* argv0) {
  // An empty GV_REGISTRY counts as unset.
  if (const char* env = std::getenv("GV_REGISTRY"); env && *env) return;
  char exe[PATH_MAX];
  // readlink adds no terminating zero, so the path is built from the length n.
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string path;
  if (n > 0) {
    path.assign(exe, static_cast<size_t>(n));
  } else if (argv0) {
    path = argv0;
  }
  const auto slash = path.find_last_of('/');
  // A bare argv0 such as "gv" names no directory, so the registry setting stays as it was.
  if (slash == std::string::npos) return;
  const std::string candidate = path.substr(0, slash) + "/gv.registry";
  if (::access(candidate.c_str(), F_OK) == 0) gv::platform::registry::useRegistryFile(candidate);
}

}  // namespace gv::cli
