// A private directory beside an output, for saves that write several files
// complete before they replace their targets together (replaceTogether).
// It is named like a temporary, ".NAME.gvtmp-PID-XXXXXX", so one that a
// killed process left is removed, with its files, by the next save into the
// same directory; removeTemporariesNow() (a SIGTERM handler) removes it too.
#pragma once

#include <string>

#include "gv/platform/types.h"

namespace gv::platform {

class GV_PLATFORM_API ScratchDirectory {
 public:
  // Made in the directory of target (after the stale temporaries there are
  // cleared); path() is empty when it cannot be made.
  explicit ScratchDirectory(const std::string& target);
  // Removes the directory and whatever is still in it.
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  // path()/name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
  int slot_ = -1;  // removed by removeTemporariesNow() on a signal
};

}  // namespace gv::platform
