// What a kill -9 between two renames of a set of files replaced together
// leaves (a shapefile's .shp, .shx, .dbf; an image and its world file), made
// on purpose: for tests of whatever must complete such a set before it
// reads or saves.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace gv::test {

// A process id that no process has: a child that has exited and was reaped.
pid_t deadProcess();

// The bytes of a set's journal listing renames (from, to); without its end
// mark when complete is false (a journal cut short while it was written).
std::string journalText(const std::vector<std::pair<std::string, std::string>>& renames, bool complete = true);

struct SetMember {
  std::string name;  // the target, in the set's directory
  std::string oldContent;
  std::string newContent;
};

// Leaves in dir the set as a save of members (renamed in their order) that
// was killed after its first `renamed` renames: those targets hold their new
// content, the others their old one, with the new content still in the
// scratch directory of a process that is gone, and the set's journal beside
// the first target. The path of the journal.
std::string leaveInterruptedSet(const std::string& dir, const std::vector<SetMember>& members, std::size_t renamed);

}  // namespace gv::test
