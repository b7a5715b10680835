// A file from outside, opened for a bounded read: only regular files are
// accepted (a directory, FIFO or device is refused instead of hanging or
// streaming forever), and the length is known before any size field of the
// file is believed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gv::picture {

class InputFile {
 public:
  InputFile() = default;
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;

  enum class Access { read, readWriteIfAllowed };
  // False when path is not an existing regular file that can be read. With
  // readWriteIfAllowed the file is opened for writing too when its
  // permissions allow; writable() tells which.
  bool open(const std::string& path, Access access = Access::read);
  void close();

  bool isOpen() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  int descriptor() const { return fd_; }
  int64_t size() const { return size_; }

  // Bytes read at offset (fewer only at the end of the file or on an error).
  std::size_t readAt(int64_t offset, void* data, std::size_t size) const;
  // True when all size bytes at offset were read.
  bool readExactly(int64_t offset, void* data, std::size_t size) const { return readAt(offset, data, size) == size; }
  bool writeAt(int64_t offset, const void* data, std::size_t size) const;

 private:
  int fd_ = -1;
  int64_t size_ = 0;
  bool writable_ = false;
};

// The whole of a regular file; false when it cannot be read or is larger
// than limit bytes.
bool readWholeFile(const std::string& path, std::string& contents, int64_t limit);

}  // namespace gv::picture
