/*
 * Clears a directory of what dead processes left, judging ownership by the process id in each file
 * name. Interrupted sets are completed first, because their temporaries are the new contents still
 * to be renamed. Journals that remain then shield their owner's temporaries from the removal pass.
 */
#include "stale_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "live_temporaries.h"
#include "replacement_journal.h"

namespace gv::platform::detail {

pid_t ownerInName(std::string_view name, std::string_view mark) {
  if (name.size() < 2 || name[0] != '.') return 0;
  // The last mark counts, since NAME may itself contain one.
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at == 0) return 0;
  std::string_view rest = name.substr(at + mark.size());
  long long pid = 0;
  std::size_t i = 0;
  while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9' && pid < INT_MAX) pid = pid * 10 + (rest[i++] - '0');
  if (i == 0 || pid <= 0 || pid > INT_MAX) return 0;
  // For ".a.gvtmp-42-Ab12Cd" rest is "42-Ab12Cd": i is 2 and the size 9, so the owner is 42.
  if (rest.size() != i + 7 || rest[i] != '-') return 0;  // "-XXXXXX"
  return static_cast<pid_t>(pid);
}

// Signal 0 only probes. A process of another user fails with EPERM, which still means it exists.
bool processIsGone(pid_t pid) { return pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

void removeStaleTemporaries(const std::string& dir) {
  completeInterruptedReplacements(dir);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  const int dirFd = ::dirfd(d);
  const uid_t me = ::geteuid();
  // A journal still there could not be completed (a directory of its set
  // may not be written by this process): the files it moves stay with it.
  std::vector<pid_t> keptSets;
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = ownerInName(e->d_name, kJournalMark);
    struct stat st {};
    if (owner != 0 && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == me)
      keptSets.push_back(owner);
  }
  ::rewinddir(d);
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = ownerInName(e->d_name, kTemporaryMark);
    if (owner == 0 || !processIsGone(owner)) continue;
    if (std::find(keptSets.begin(), keptSets.end(), owner) != keptSets.end()) continue;
    struct stat st {};
    // Links are not followed, so a symbolic link is neither file nor directory here and stays.
    if (::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || st.st_uid != me) continue;
    if (S_ISREG(st.st_mode)) ::unlinkat(dirFd, e->d_name, 0);
    else if (S_ISDIR(st.st_mode)) removeDirectoryTree((dir + "/" + e->d_name).c_str());
  }
  ::closedir(d);
}

}  // namespace gv::platform::detail
