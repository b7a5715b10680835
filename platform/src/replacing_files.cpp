#include "gv/platform/replacing_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace gv::platform {
namespace {

// A hard link to target under a fresh name in its directory; "" when the
// target does not exist or the file system has no hard links.
std::string linkBackup(const std::string& target) {
  if (::access(target.c_str(), F_OK) != 0) return "";
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string pattern = directoryOf(target) + "/.gvbak-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return "";
    ::close(fd);
    ::unlink(pattern.c_str());
    if (::link(target.c_str(), pattern.c_str()) == 0) return pattern;
  }
  return "";
}

void syncDirectoryOf(const std::string& file) {
  const int dir = ::open(directoryOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

class BlockedSignals {
 public:
  BlockedSignals() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous_);
  }
  ~BlockedSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  BlockedSignals(const BlockedSignals&) = delete;
  BlockedSignals& operator=(const BlockedSignals&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

bool commitTogether(ReplacingFile& first, ReplacingFile& second, bool keepOpen) {
  if (!first.prepare() || !second.prepare()) return false;
  BlockedSignals blocked;
  const bool firstExisted = ::access(first.target().c_str(), F_OK) == 0;
  const std::string backup = linkBackup(first.target());
  // The directory is synced once both names are in place: nothing slow
  // runs between the two renames.
  if (!first.publish(keepOpen, false)) {
    if (!backup.empty()) ::unlink(backup.c_str());
    return false;
  }
  if (!second.publish(keepOpen, false)) {
    if (!backup.empty()) {
      ::rename(backup.c_str(), first.target().c_str());
    } else if (!firstExisted) {
      ::unlink(first.target().c_str());
    }
    return false;
  }
  if (!backup.empty()) ::unlink(backup.c_str());
  syncDirectoryOf(first.target());
  if (directoryOf(second.target()) != directoryOf(first.target())) syncDirectoryOf(second.target());
  return true;
}

}  // namespace gv::platform
