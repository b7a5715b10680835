#include "gv/platform/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "live_temporaries.h"
#include "stale_temporaries.h"

namespace gv::platform {
namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
// Longest part of the target's own name carried into a temporary's name, so
// the name stays within the 255 bytes a file name may have.
constexpr std::size_t kNameInTemporary = 200;

void syncDirectory(const std::string& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // Some file systems cannot sync a directory; the rename itself is done.
  ::fsync(fd);
  ::close(fd);
}

// umask() can only be read by setting it, and a file another thread creates
// meanwhile would get the wrong mode; so the mask is read from
// /proc/self/status, and learned once when the library loads (before the
// program starts threads) for systems without /proc.
const mode_t gMaskAtLoad = [] {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}();

mode_t currentUmask() {
  const int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return gMaskAtLoad;
  char text[8192];
  const std::size_t n = preadFull(fd, text, sizeof text - 1, 0);
  ::close(fd);
  text[n] = 0;
  const char* line = std::strstr(text, "\nUmask:");
  if (!line) return gMaskAtLoad;
  char* end = nullptr;
  const unsigned long mask = std::strtoul(line + 7, &end, 8);
  if (end == line + 7 || mask > 0777) return gMaskAtLoad;
  return static_cast<mode_t>(mask);
}

mode_t defaultMode() { return static_cast<mode_t>(0666 & ~currentUmask()); }
}  // namespace

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::size_t preadFull(int fd, void* data, std::size_t size, std::int64_t offset) {
  auto* bytes = static_cast<unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

bool pwriteFull(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

int openRegularFile(const char* path, int flags) {
  const int fd = ::open(path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    errno = error;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

ReplacingFile::~ReplacingFile() { forget(); }

void ReplacingFile::forget() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
  detail::releaseTemporarySlot(slot_);
  slot_ = -1;
  tempName_.clear();
}

bool ReplacingFile::create(const std::string& target) {
  if (target.empty()) return false;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // A directory of that name can never be replaced by a grid file.
    if (S_ISDIR(st.st_mode)) return false;
    // Nor can a file the caller may not write: renaming over it would
    // bypass its protection, where opening it for writing fails.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
  }
  target_ = target;
  // A grid reached through a symbolic link is written where the link points,
  // as writing to the name would: renaming over the link would replace the
  // link and leave the file it names unchanged.
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    if (char* real = ::realpath(target.c_str(), nullptr)) {
      target_ = real;
      std::free(real);
    }
  }
  const std::string dir = directoryOf(target_);
  detail::removeStaleTemporaries(dir);
  const std::size_t slash = target_.find_last_of('/');
  const std::string own = target_.substr(slash == std::string::npos ? 0 : slash + 1, kNameInTemporary);
  std::string pattern = dir + "/." + own + std::string(detail::kTemporaryMark) + std::to_string(::getpid()) + "-XXXXXX";
  {
    // Made and claimed before a signal handler can look for it.
    detail::BlockedSignals blocked;
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    tempName_ = pattern;
    slot_ = detail::claimTemporarySlot(tempName_, false);
  }
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (!buffer_) return false;
  capacity_ = kBufferSize;
  good_ = true;
  return true;
}

int ReplacingFile::descriptor() {
  flushBuffer();
  return fd_;
}

// A large file starts on its way to the disk while it is written (the
// kernel is only asked to begin), so the fsync before the rename waits for
// its last part, not for all of it.
bool ReplacingFile::append(const void* data, std::size_t size) {
  if (!writeAll(fd_, data, size)) return false;
  written_ += static_cast<std::int64_t>(size);
  constexpr std::int64_t kWritebackBytes = std::int64_t{8} << 20;
  if (written_ - writebackStarted_ >= kWritebackBytes) {
    ::sync_file_range(fd_, writebackStarted_, written_ - writebackStarted_, SYNC_FILE_RANGE_WRITE);
    writebackStarted_ = written_;
  }
  return true;
}

void ReplacingFile::flushBuffer() {
  if (pos_ > 0 && good_) good_ = append(buffer_.get(), pos_);
  pos_ = 0;
}

void ReplacingFile::write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  if (size >= capacity_ - pos_) {
    flushBuffer();
    if (size >= capacity_) {
      if (good_) good_ = append(bytes, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + pos_, bytes, size);
  pos_ += size;
}

bool ReplacingFile::commit(bool keepOpen) { return prepare() && publish(keepOpen); }

bool ReplacingFile::prepare() {
  if (prepared_) return true;
  if (fd_ < 0 || committed_) return false;
  flushBuffer();
  if (!good_) return false;
  struct stat st {};
  const mode_t mode =
      ::stat(target_.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777) : defaultMode();
  if (::fchmod(fd_, mode) != 0) return false;
  // The content reaches the disk before the name does, so a crash after the
  // rename cannot leave the target empty or partly written.
  if (::fsync(fd_) != 0) return false;
  prepared_ = true;
  return true;
}

bool ReplacingFile::publish(bool keepOpen, bool syncDirectoryAfter) {
  if (!prepared_ || committed_) return false;
  if (!keepOpen) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
  }
  if (::rename(tempName_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  detail::releaseTemporarySlot(slot_);
  slot_ = -1;
  tempName_.clear();
  if (syncDirectoryAfter) syncDirectory(directoryOf(target_));
  return true;
}

int ReplacingFile::releaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace gv::platform
