#include "output_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace gv::raster::detail {
namespace {
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

mode_t defaultMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}
}  // namespace

OutputFile::~OutputFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !tempName_.empty()) ::unlink(tempName_.c_str());
}

bool OutputFile::create(const std::string& target) {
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
  std::string pattern = directoryOf(target_) + "/.gvtmp-XXXXXX";
  fd_ = ::mkstemp(pattern.data());
  if (fd_ < 0) return false;
  tempName_ = pattern;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (!buffer_) return false;
  capacity_ = kBufferSize;
  good_ = true;
  return true;
}

void OutputFile::flushBuffer() {
  if (pos_ > 0 && good_) good_ = writeAll(fd_, buffer_.get(), pos_);
  pos_ = 0;
}

void OutputFile::write(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  if (size >= capacity_ - pos_) {
    flushBuffer();
    if (size >= capacity_) {
      if (good_) good_ = writeAll(fd_, bytes, size);
      return;
    }
  }
  std::memcpy(buffer_.get() + pos_, bytes, size);
  pos_ += size;
}

bool OutputFile::commit(bool keepOpen) {
  if (fd_ < 0 || committed_) return false;
  flushBuffer();
  if (!good_) return false;
  struct stat st {};
  const mode_t mode =
      ::stat(target_.c_str(), &st) == 0 ? static_cast<mode_t>(st.st_mode & 07777) : defaultMode();
  if (::fchmod(fd_, mode) != 0) return false;
  if (!keepOpen) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return false;
  }
  if (::rename(tempName_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

int OutputFile::releaseDescriptor() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

}  // namespace gv::raster::detail
