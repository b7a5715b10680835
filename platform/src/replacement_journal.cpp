#include "replacement_journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "gv/platform/file_io.h"
#include "stale_temporaries.h"

namespace gv::platform::detail {
namespace {

// "gvset1\0" (from\0 to\0)... "end\0": names may hold any byte but NUL.
constexpr std::string_view kMagic{"gvset1\0", 7};
constexpr std::string_view kEnd{"end\0", 4};
// A journal lists a few names; anything longer is not one of ours.
constexpr std::size_t kLargestJournal = std::size_t{1} << 20;

std::string baseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Completing a set renames in the directories of its files and removes the
// journal: where this process may not write, it leaves everything as it is
// (the set stays as the kill left it until a process that may write there
// opens or saves), rather than doing some of the renames.
bool mayWriteIn(const std::string& dir) { return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0; }

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A journal only ever moves the temporaries of its own process: a file named
// as one, or a file inside a scratch directory named as one.
bool isTemporaryOf(const std::string& path, pid_t owner) {
  if (ownerInName(baseName(path), kTemporaryMark) == owner) return true;
  return ownerInName(baseName(directoryOf(path)), kTemporaryMark) == owner;
}

bool parse(std::string_view text, pid_t owner, std::vector<Rename>& renames) {
  if (text.substr(0, kMagic.size()) != kMagic) return false;
  if (text.size() < kMagic.size() + kEnd.size() || text.substr(text.size() - kEnd.size()) != kEnd) return false;
  text = text.substr(kMagic.size(), text.size() - kMagic.size() - kEnd.size());
  while (!text.empty()) {
    const std::size_t a = text.find('\0');
    if (a == std::string_view::npos) return false;
    const std::size_t b = text.find('\0', a + 1);
    if (b == std::string_view::npos) return false;
    Rename r{std::string(text.substr(0, a)), std::string(text.substr(a + 1, b - a - 1))};
    if (r.from.empty() || r.to.empty() || r.from[0] != '/' || r.to[0] != '/' || !isTemporaryOf(r.from, owner))
      return false;
    renames.push_back(std::move(r));
    text.remove_prefix(b + 1);
  }
  return true;
}

void complete(int dirFd, const std::string& dir, const char* name, pid_t owner) {
  const int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      static_cast<std::size_t>(st.st_size) <= kLargestJournal) {
    text.resize(static_cast<std::size_t>(st.st_size));
    text.resize(preadFull(fd, text.data(), text.size(), 0));
  } else {
    ::close(fd);
    return;  // not ours to judge
  }
  ::close(fd);
  std::vector<Rename> renames;
  if (parse(text, owner, renames)) {
    for (const Rename& r : renames)
      if (!mayWriteIn(directoryOf(r.from)) || !mayWriteIn(directoryOf(r.to))) return;
    std::vector<std::string> synced;
    for (const Rename& r : renames) {
      struct stat from {};
      if (::lstat(r.from.c_str(), &from) != 0) continue;  // renamed before the kill
      if (::rename(r.from.c_str(), r.to.c_str()) != 0) continue;
      const std::string target = directoryOf(r.to);
      bool seen = false;
      for (const std::string& s : synced) seen = seen || s == target;
      if (!seen) synced.push_back(target);
    }
    for (const std::string& s : synced) syncDirectory(s);
  }
  ::unlinkat(dirFd, name, 0);
  syncDirectory(dir);
}

}  // namespace

std::string writeJournal(const std::string& dir, const std::string& firstTarget, const std::vector<Rename>& renames) {
  std::string text(kMagic);
  for (const Rename& r : renames) {
    text += r.from;
    text.push_back('\0');
    text += r.to;
    text.push_back('\0');
  }
  text += kEnd;
  std::string path = dir + "/." + baseName(firstTarget).substr(0, 200) + std::string(kJournalMark) +
                     std::to_string(::getpid()) + "-XXXXXX";
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) return "";
  const bool ok = writeAll(fd, text.data(), text.size()) && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok) {
    ::unlink(path.c_str());
    return "";
  }
  syncDirectory(dir);
  return path;
}

void completeInterruptedReplacements(const std::string& dir) {
  if (!mayWriteIn(dir)) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::pair<std::string, pid_t>> journals;
  while (const dirent* e = ::readdir(d)) {
    const pid_t owner = ownerInName(e->d_name, kJournalMark);
    if (owner != 0 && processIsGone(owner)) journals.emplace_back(e->d_name, owner);
  }
  for (const auto& [name, owner] : journals) complete(::dirfd(d), dir, name.c_str(), owner);
  ::closedir(d);
}

}  // namespace gv::platform::detail
