/*
 * Creates a uniquely named directory beside a target file and deletes its whole tree on
 * destruction. Leftovers of dead processes in that place are cleared first. If creation fails,
 * path_ stays empty and the destructor does nothing.
 */
#include "gv/platform/scratch_directory.h"

#include <stdlib.h>
#include <unistd.h>

#include "gv/platform/file_io.h"
#include "live_temporaries.h"
#include "stale_temporaries.h"

namespace gv::platform {

ScratchDirectory::ScratchDirectory(const std::string& target) {
  const std::string dir = directoryOf(target);
  detail::removeStaleTemporaries(dir);
  const std::size_t slash = target.find_last_of('/');
  // Cut to 200 bytes to leave room for the mark, process id and suffix.
  const std::string own = target.substr(slash == std::string::npos ? 0 : slash + 1, 200);
  std::string pattern =
      dir + "/." + own + std::string(detail::kTemporaryMark) + std::to_string(::getpid()) + "-XXXXXX";
  detail::BlockedSignals blocked;  // made and claimed before a signal handler looks
  if (!::mkdtemp(pattern.data())) return;
  path_ = pattern;
  slot_ = detail::claimTemporarySlot(path_, true);
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  detail::removeDirectoryTree(path_.c_str());
  detail::releaseTemporarySlot(slot_);
}

}  // namespace gv::platform
