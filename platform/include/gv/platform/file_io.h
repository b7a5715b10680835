// Files written so that a failure never destroys what was there, and whole
// reads and writes at an offset. Every save of the system goes through
// ReplacingFile: the content goes to a temporary file (mkstemp) in the
// target's directory, which is renamed over the target only when every
// write succeeded. Writes are buffered in large blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gv/platform/types.h"

namespace gv::platform {

// The directory part of a path: "." for a bare name, "/" for a name in the root.
GV_PLATFORM_API std::string directoryOf(const std::string& path);

// Reads size bytes at offset; returns the number of bytes read (less than
// size only at the end of the file or on an error). Retries interruptions.
GV_PLATFORM_API std::size_t preadFull(int fd, void* data, std::size_t size, std::int64_t offset);
GV_PLATFORM_API bool pwriteFull(int fd, const void* data, std::size_t size, std::int64_t offset);
// Writes all of data at the descriptor's position.
GV_PLATFORM_API bool writeAll(int fd, const void* data, std::size_t size);

class GV_PLATFORM_API ReplacingFile {
 public:
  ReplacingFile() = default;
  // Removes the temporary file unless it was committed.
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Creates the temporary file beside target; false when it cannot be made.
  bool create(const std::string& target);

  void write(const void* data, std::size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  void put(char c) {
    if (pos_ == capacity_) flushBuffer();
    buffer_[pos_++] = c;
  }
  // Room for at least n bytes at the returned position; advance(k) then
  // keeps the k bytes written there. n must not exceed 4096.
  char* reserve(std::size_t n) {
    if (capacity_ - pos_ < n) flushBuffer();
    return buffer_.get() + pos_;
  }
  void advance(std::size_t k) { pos_ += k; }

  // True while every write so far succeeded.
  bool good() const { return good_; }

  // Flushes, gives the file the target's permissions (or the default ones
  // for a new file) and renames it over the target. With keepOpen the file
  // stays open for reading and writing and releaseDescriptor() hands it
  // over. False (and the target untouched) when any write failed.
  bool commit(bool keepOpen = false);
  int releaseDescriptor();

 private:
  void flushBuffer();

  std::string target_;
  std::string tempName_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  bool good_ = false;
  bool committed_ = false;
};

}  // namespace gv::platform
