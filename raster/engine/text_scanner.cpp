/*
 * Splits a regular file into whitespace-separated tokens, handed out as views into one fixed
 * buffer. peekToken() finds a token and consume() steps past it, while refill() slides the unread
 * bytes to the front and reads more behind them. A view therefore holds only until the next call
 * that refills or seeks.
 */
#include "text_scanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "gv/platform/file_io.h"

namespace gv::raster::detail {
namespace {
// Large enough that a read costs little per byte; a token longer than this
// is handed out in pieces, which never parse as numbers.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;
}  // namespace

TextScanner::~TextScanner() {
  if (fd_ >= 0) ::close(fd_);
}

bool TextScanner::open(const char* path) {
  // Only a regular file: /dev/zero would never end, a FIFO would block.
  fd_ = gv::platform::openRegularFile(path, O_RDONLY);
  if (fd_ < 0) return false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  fileSize_ = st.st_size;
  buffer_.reset(new (std::nothrow) char[kBufferSize]);
  if (!buffer_) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  capacity_ = kBufferSize;
  cur_ = end_ = buffer_.get();
  return true;
}

// Moves cur_ and end_ with the kept bytes even when it then returns false, so callers must
// recompute any other pointer into the buffer.
bool TextScanner::refill(const char* keepFrom) {
  if (eof_ || fd_ < 0) return false;
  char* base = buffer_.get();
  const std::size_t kept = static_cast<std::size_t>(end_ - keepFrom);
  consumedBeforeBuffer_ += keepFrom - base;
  if (kept > 0 && keepFrom != base) std::memmove(base, keepFrom, kept);
  cur_ = base + (cur_ - keepFrom);
  end_ = base + kept;
  while (true) {
    const std::size_t room = capacity_ - kept;
    // A token filling the whole buffer stops here with eof_ still false, so its remainder comes
    // out as the next token.
    if (room == 0) return false;
    const ssize_t n = ::read(fd_, base + kept, room);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A read error ends the input just as the end of the file does.
      eof_ = true;
      return false;
    }
    end_ += n;
    return true;
  }
}

std::string_view TextScanner::peekToken() {
  while (true) {
    while (cur_ < end_ && isTextSpace(*cur_)) ++cur_;
    if (cur_ == end_) {
      if (!refill(cur_)) return {};
      continue;
    }
    const char* q = cur_;
    while (q < end_ && !isTextSpace(*q)) ++q;
    // A token touching the end of the buffer may continue in the file, so it is rescanned after a
    // refill.
    if (q == end_ && !eof_) {
      const std::ptrdiff_t offset = q - cur_;
      if (refill(cur_)) continue;
      q = cur_ + offset;
    }
    pendingEnd_ = q;
    return std::string_view(cur_, static_cast<std::size_t>(q - cur_));
  }
}

void TextScanner::consume() {
  if (pendingEnd_ != nullptr) cur_ = pendingEnd_;
  pendingEnd_ = nullptr;
}

std::string_view TextScanner::nextToken() {
  const std::string_view token = peekToken();
  consume();
  return token;
}

std::string TextScanner::restOfLine(std::size_t maxLength) {
  // A peeked but unconsumed token is still at cur_ and becomes the start of the line.
  pendingEnd_ = nullptr;
  std::string line;
  bool skipping = true;
  while (true) {
    if (cur_ == end_ && !refill(cur_)) break;
    const char c = *cur_++;
    if (c == '\n') break;
    if (skipping && (c == ' ' || c == '\t')) continue;
    skipping = false;
    // With maxLength 5, "abcde\r" is held whole until the '\r' is dropped; further characters are
    // read but discarded.
    if (line.size() <= maxLength) line.push_back(c);  // one extra for a '\r'
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > maxLength) line.resize(maxLength);
  return line;
}

bool TextScanner::seek(std::int64_t offset) {
  if (fd_ < 0 || offset < 0 || ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
    return false;
  consumedBeforeBuffer_ = offset;
  cur_ = end_ = buffer_.get();
  pendingEnd_ = nullptr;
  // Without this, refill() would refuse to read after a seek back from the end.
  eof_ = false;
  return true;
}

std::int64_t TextScanner::bytesRemaining() const {
  return fileSize_ - (consumedBeforeBuffer_ + (cur_ - buffer_.get()));
}

}  // namespace gv::raster::detail
