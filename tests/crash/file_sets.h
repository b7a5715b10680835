// What a kill may leave: the bytes of a set of files (absent files
// included) and the temporaries in a directory.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace gv::crash {

// The content of each file, nullopt where it does not exist.
using FileSet = std::vector<std::optional<std::string>>;

FileSet readSet(const std::string& dir, const std::vector<std::string>& names);
// Makes the files hold set again (absent ones removed).
void writeSet(const std::string& dir, const std::vector<std::string>& names, const FileSet& set);

// An entry that a save leaves only while it runs or when it is killed:
// temporaries and scratch directories (".gvtmp-"), journals (".gvset-").
struct Leftover {
  std::string name;
  pid_t owner = 0;
  bool directory = false;
};
std::vector<Leftover> leftoversIn(const std::string& dir);

}  // namespace gv::crash
