/*
 * Wraps one POSIX file descriptor for positioned reads and writes on a regular file. A successful
 * open sets descriptor, length and writability together at its end, so a failed one leaves the
 * object closed. Reads and writes take explicit offsets and check that state first; readWholeFile
 * chains an open, a size check and one exact read.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "gv/platform/file_io.h"

namespace gv::picture {

InputFile::~InputFile() { close(); }

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), writable_(other.writable_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    close();
    // Leaving -1 behind keeps other's destructor from closing the descriptor now held here.
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    writable_ = other.writable_;
  }
  return *this;
}

bool InputFile::open(const std::string& path, Access access) {
  close();
  if (path.empty()) return false;
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  int fd = -1;
  bool writable = false;
  if (access == Access::readWriteIfAllowed) {
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    writable = fd >= 0;
    // Only errors that mean writing is refused lead on to the read-only open; ENOENT, for one,
    // ends here.
    if (fd < 0 && errno != EACCES && errno != EROFS && errno != EPERM && errno != ETXTBSY) return false;
  }
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  // The length is taken once, so size() does not follow later growth of the file.
  size_ = st.st_size;
  writable_ = writable;
  return true;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  size_ = 0;
  writable_ = false;
}

std::size_t InputFile::readAt(int64_t offset, void* data, std::size_t size) const {
  if (fd_ < 0 || offset < 0) return 0;
  return gv::platform::preadFull(fd_, data, size, offset);
}

bool InputFile::writeAt(int64_t offset, const void* data, std::size_t size) const {
  if (fd_ < 0 || !writable_ || offset < 0) return false;
  return gv::platform::pwriteFull(fd_, data, size, offset);
}

bool readWholeFile(const std::string& path, std::string& contents, int64_t limit) {
  InputFile file;
  if (!file.open(path) || file.size() > limit) return false;
  std::string data(static_cast<std::size_t>(file.size()), '\0');
  if (!file.readExactly(0, data.data(), data.size())) return false;
  // Reached only after a full read, so a failure leaves contents as it was.
  contents = std::move(data);
  return true;
}

}  // namespace gv::picture
