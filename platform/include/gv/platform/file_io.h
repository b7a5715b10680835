// Files written so that a failure never destroys what was there, and whole
// reads and writes at an offset. Every save of the system goes through
// ReplacingFile: the content goes to a temporary file (mkstemp) in the
// target's directory, which is synced and renamed over the target only when
// every write succeeded; the directory is synced after the rename. After a
// crash or kill -9 the target is the old file or the complete new one.
// Writes are buffered in large blocks.
//
// A temporary is named ".NAME.gvtmp-PID-XXXXXX" beside its target NAME, PID
// being the writing process: one left behind by a killed process is
// recognised by that name, and creating a temporary in a directory removes
// the temporaries there (of the same user) whose process no longer exists.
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
// Opens path (open(2) flags) only when it is a regular file: a directory
// fails with EISDIR, a device, FIFO or socket with EINVAL, and opening a
// FIFO never waits for a writer. -1 with errno set on failure.
GV_PLATFORM_API int openRegularFile(const char* path, int flags);
// Writes all of data at the descriptor's position.
GV_PLATFORM_API bool writeAll(int fd, const void* data, std::size_t size);

// Removes the temporaries of every ReplacingFile of this process that is not
// committed yet. Async-signal-safe: for a SIGINT or SIGTERM handler that
// ends the process.
GV_PLATFORM_API void removeTemporariesNow() noexcept;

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

  // The temporary's descriptor, open for reading and writing, after the
  // buffered bytes were written: for content written at offsets (pwrite)
  // before the commit. -1 when there is none.
  int descriptor();
  // The name of the temporary (empty before create and after a commit).
  const std::string& temporaryName() const { return tempName_; }
  // Marks the content failed: commit() will refuse it.
  void fail() { good_ = false; }

  // Flushes, gives the file the target's permissions (or the default ones
  // for a new file) and renames it over the target. With keepOpen the file
  // stays open for reading and writing and releaseDescriptor() hands it
  // over. False (and the target untouched) when any write failed.
  bool commit(bool keepOpen = false);
  int releaseDescriptor();

  // commit() in two steps, for saves that replace several files together
  // (replacing_files.h): prepare() flushes, checks every write, gives the
  // file its permissions and syncs it; publish() renames it over the target
  // and (with syncDirectory) syncs the directory.
  bool prepare();
  bool publish(bool keepOpen = false, bool syncDirectory = true);
  // The file the temporary replaces (the end of a symbolic link).
  const std::string& target() const { return target_; }

 private:
  void flushBuffer();
  void forget();
  // Writes size bytes at the end of the temporary; false when it did not
  // take them all.
  bool append(const void* data, std::size_t size);

  std::string target_;
  std::string tempName_;
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  std::size_t pos_ = 0;
  bool good_ = false;
  bool prepared_ = false;
  bool committed_ = false;
  int slot_ = -1;  // in the table removeTemporariesNow() walks
  // Bytes written, and up to where their writeback was started.
  std::int64_t written_ = 0;
  std::int64_t writebackStarted_ = 0;
};

}  // namespace gv::platform
