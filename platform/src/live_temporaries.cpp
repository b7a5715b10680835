#include "live_temporaries.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <iterator>

#include "gv/platform/file_io.h"

namespace gv::platform::detail {
namespace {

// A slot is 0 free, 1 being filled or emptied, 2 holding a live name.
struct TemporarySlot {
  std::atomic<int> state{0};
  bool directory = false;
  char path[PATH_MAX];
};
TemporarySlot gTemporaries[64];

// Scratch directories hold files, and at most a save's own scratch
// directory inside them.
constexpr int kDeepestScratch = 4;

// The layout of the records getdents64 returns (there is no libc type).
struct DirectoryRecord {
  unsigned long long inode;
  long long next;
  unsigned short length;
  unsigned char type;
  char name[1];
};

void removeTree(int parent, const char* name, int depth) noexcept {
  const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char buffer[4096];
  bool removedSome = true;
  // Removing entries while reading moves the directory's offsets: read it
  // again from the start until a pass removes nothing.
  while (removedSome) {
    removedSome = false;
    ::lseek(fd, 0, SEEK_SET);
    for (;;) {
      const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
      if (n <= 0) break;
      for (long at = 0; at < n;) {
        const auto* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
        at += record->length;
        if (std::strcmp(record->name, ".") == 0 || std::strcmp(record->name, "..") == 0) continue;
        if (::unlinkat(fd, record->name, 0) == 0) {
          removedSome = true;
        } else if (depth < kDeepestScratch) {
          removeTree(fd, record->name, depth + 1);
          removedSome = ::unlinkat(fd, record->name, AT_REMOVEDIR) == 0 || removedSome;
        }
      }
    }
  }
  ::close(fd);
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

}  // namespace

int claimTemporarySlot(const std::string& path, bool directory) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(gTemporaries)); ++i) {
    int expected = 0;
    if (gTemporaries[i].state.compare_exchange_strong(expected, 1)) {
      std::memcpy(gTemporaries[i].path, path.c_str(), path.size() + 1);
      gTemporaries[i].directory = directory;
      gTemporaries[i].state.store(2);
      return i;
    }
  }
  return -1;
}

void releaseTemporarySlot(int slot) {
  if (slot < 0) return;
  gTemporaries[slot].state.store(1);
  gTemporaries[slot].state.store(0);
}

void removeDirectoryTree(const char* path) noexcept { removeTree(AT_FDCWD, path, 0); }

}  // namespace gv::platform::detail

namespace gv::platform {

void removeTemporariesNow() noexcept {
  for (detail::TemporarySlot& slot : detail::gTemporaries)
    if (slot.state.load() == 2 && !slot.directory) ::unlink(slot.path);
  for (detail::TemporarySlot& slot : detail::gTemporaries)
    if (slot.state.load() == 2 && slot.directory) detail::removeDirectoryTree(slot.path);
}

}  // namespace gv::platform
