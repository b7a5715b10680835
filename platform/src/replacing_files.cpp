#include "gv/platform/replacing_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "live_temporaries.h"
#include "replacement_journal.h"
#include "stale_temporaries.h"

namespace gv::platform {
namespace {

std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return "";
  std::string whole = std::string(cwd) + "/" + path;
  std::free(cwd);
  return whole;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A hard link to target named like a temporary of this process, so that a
// kill leaves nothing the next save would not clear; "" when the target does
// not exist or the file system has no hard links.
std::string linkBackup(const std::string& target) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string pattern = directoryOf(target) + "/." + baseName(target).substr(0, 200) +
                          std::string(detail::kTemporaryMark) + std::to_string(::getpid()) + "-XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return "";
    ::close(fd);
    ::unlink(pattern.c_str());
    if (::link(target.c_str(), pattern.c_str()) == 0) return pattern;
  }
  return "";
}

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The one sequence behind both entry points: backups, journal, renames
// back to back, directory syncs, clean-up. renameOne(i) moves renames[i].
bool replaceSet(const std::vector<detail::Rename>& renames, const std::function<bool(std::size_t)>& renameOne) {
  if (renames.empty()) return true;
  for (const detail::Rename& r : renames)
    if (r.from.empty() || r.to.empty()) return false;
  detail::BlockedSignals blocked;
  struct Undo {
    bool existed = false;
    std::string backup;
  };
  std::vector<Undo> undo(renames.size());
  const auto dropBackups = [&] {
    for (const Undo& u : undo)
      if (!u.backup.empty()) ::unlink(u.backup.c_str());
  };
  for (std::size_t i = 0; i < renames.size(); ++i) {
    undo[i].existed = ::access(renames[i].to.c_str(), F_OK) == 0;
    if (undo[i].existed) undo[i].backup = linkBackup(renames[i].to);
  }
  const std::string journal = detail::writeJournal(directoryOf(renames[0].to), renames[0].to, renames);
  if (journal.empty()) {
    dropBackups();
    return false;
  }
  for (std::size_t i = 0; i < renames.size(); ++i) {
    if (renameOne(i)) continue;
    // Back to the old set: the journal goes first, so that a kill now
    // cannot complete what is being undone.
    ::unlink(journal.c_str());
    for (std::size_t j = 0; j < i; ++j) {
      if (!undo[j].backup.empty()) ::rename(undo[j].backup.c_str(), renames[j].to.c_str());
      else if (!undo[j].existed) ::unlink(renames[j].to.c_str());
    }
    dropBackups();
    return false;
  }
  std::vector<std::string> dirs;
  for (const detail::Rename& r : renames) {
    const std::string dir = directoryOf(r.to);
    bool seen = false;
    for (const std::string& d : dirs) seen = seen || d == dir;
    if (!seen) dirs.push_back(dir);
  }
  for (const std::string& d : dirs) syncDirectory(d);
  ::unlink(journal.c_str());
  dropBackups();
  return true;
}

// Where a save of target really goes: the end of a symbolic link; "" when
// the target is a directory or a file the caller may not write.
std::string replaceableTarget(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "";
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return "";
  }
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      std::string end = real;
      std::free(real);
      return end;
    }
  }
  return absolute(target);
}

}  // namespace

void completeInterruptedSaves(const std::string& path) {
  const std::string dir = directoryOf(path);
  detail::completeInterruptedReplacements(dir);
  // A set saved through a symbolic link was replaced where the link points,
  // and its journal was written there.
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    const std::string realDir = directoryOf(real);
    std::free(real);
    if (realDir != dir) detail::completeInterruptedReplacements(realDir);
  }
}

bool commitTogether(ReplacingFile& first, ReplacingFile& second, bool keepOpen) {
  if (!first.prepare() || !second.prepare()) return false;
  ReplacingFile* files[] = {&first, &second};
  std::vector<detail::Rename> renames;
  for (ReplacingFile* f : files) renames.push_back({absolute(f->temporaryName()), absolute(f->target())});
  // The directories are synced once every name is in place: nothing slow
  // runs between the renames.
  return replaceSet(renames, [&](std::size_t i) { return files[i]->publish(keepOpen, false); });
}

bool replaceTogether(const std::vector<FileReplacement>& files) {
  std::vector<detail::Rename> renames;
  for (const FileReplacement& f : files) {
    const std::string target = replaceableTarget(f.target);
    if (target.empty()) return false;
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0 && ::chmod(f.written.c_str(), old.st_mode & 07777) != 0) return false;
    renames.push_back({absolute(f.written), target});
  }
  return replaceSet(renames, [&](std::size_t i) { return ::rename(renames[i].from.c_str(), renames[i].to.c_str()) == 0; });
}

}  // namespace gv::platform
