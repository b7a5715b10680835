// The journal of a set of files replaced together. Before the first rename
// of a set, the list of its renames (from, to; absolute paths) is written to
// ".NAME.gvset-PID-XXXXXX" beside the first target and synced: from then on
// the set counts as replaced. A kill between the renames leaves the journal,
// and the next save into that directory (stale_temporaries.cpp) does the
// renames that are still to do, so the set ends up complete and new. A
// journal without its end mark was cut short before any rename and is only
// removed. A process that may not write in one of the journal's directories
// leaves it untouched for one that may, rather than doing some renames.
#pragma once

#include <string>
#include <vector>

namespace gv::platform::detail {

struct Rename {
  std::string from;
  std::string to;
};

// Writes and syncs the journal of renames in dir; its path, "" on failure.
std::string writeJournal(const std::string& dir, const std::string& firstTarget, const std::vector<Rename>& renames);

// Completes the sets in dir whose journal a process that is gone left.
void completeInterruptedReplacements(const std::string& dir);

}  // namespace gv::platform::detail
