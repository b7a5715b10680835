/*
 * Captures a set of files as bytes and puts it back, and lists what saves left in a directory.
 * readSet and writeSet pair contents with names by index, so a set must be written with as many
 * names, in the same order, as it was read with.
 */
#include "file_sets.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "test_support.h"

namespace gv::crash {

using gv::test::readFile;
using gv::test::writeFile;

namespace {

// The number after the last mark: "a.gvtmp-412-1" gives 412, as atol stops at the first non-digit.
// Zero means no mark or no number.
pid_t ownerAfter(const std::string& name, const std::string& mark) {
  const std::size_t at = name.rfind(mark);
  if (at == std::string::npos) return 0;
  return static_cast<pid_t>(std::atol(name.c_str() + at + mark.size()));
}

}  // namespace

FileSet readSet(const std::string& dir, const std::vector<std::string>& names) {
  FileSet set;
  for (const std::string& name : names) {
    const std::string path = dir + "/" + name;
    if (::access(path.c_str(), F_OK) != 0) set.emplace_back();
    else set.emplace_back(readFile(path));
  }
  return set;
}

void writeSet(const std::string& dir, const std::vector<std::string>& names, const FileSet& set) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string path = dir + "/" + names[i];
    if (set[i]) writeFile(path, *set[i]);
    else ::unlink(path.c_str());
  }
}

std::vector<Leftover> leftoversIn(const std::string& dir) {
  std::vector<Leftover> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    pid_t owner = ownerAfter(name, ".gvtmp-");
    if (owner == 0) owner = ownerAfter(name, ".gvset-");
    // Names older saves used for what they left behind count as well.
    const bool older = name.find(".gvbak-") != std::string::npos || name.rfind(".gv-", 0) == 0;
    if (owner == 0 && !older) continue;
    struct stat st {};
    // lstat does not follow links, so a link to a directory is no directory here, nor is an entry
    // gone since readdir.
    const bool isDir = ::lstat((dir + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    found.push_back({name, owner, isDir});
  }
  ::closedir(d);
  return found;
}

}  // namespace gv::crash
