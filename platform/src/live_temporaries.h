// The temporaries of this process that are not committed yet, for
// removeTemporariesNow() (file_io.h): fixed slots, so a signal handler can
// walk them without locks or allocation.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <string>

namespace gv::platform::detail {

// A slot for path (a temporary file, or a scratch directory removed with
// what it holds); -1 when every slot is taken (then a signal leaves it, and
// the next save into its directory removes it).
int claimTemporarySlot(const std::string& path, bool directory);
void releaseTemporarySlot(int slot);

// Empties the directory (and the directories in it, a few levels deep) and
// removes it. Async-signal-safe.
void removeDirectoryTree(const char* path) noexcept;

// Holds back every catchable signal for its lifetime: a temporary is made
// and claimed, or a set renamed, before a SIGTERM handler can run.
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

}  // namespace gv::platform::detail
