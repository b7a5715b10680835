// A bounded token reader over a file, for ASCII grids: large buffered reads,
// whitespace-separated tokens handed out as views into the buffer (no
// allocation per token), and the file's real length for checking what a
// header promises against what the file can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace gv::raster::detail {

class TextScanner {
 public:
  TextScanner() = default;
  ~TextScanner();
  TextScanner(const TextScanner&) = delete;
  TextScanner& operator=(const TextScanner&) = delete;

  // Opens the file for reading; false when it cannot be opened.
  bool open(const char* path);

  // The next token without consuming it; empty at the end of the file. Valid
  // until the next call of any member.
  std::string_view peekToken();
  // Consumes the token returned by the last peekToken().
  void consume();
  // peekToken() and consume() in one.
  std::string_view nextToken();

  // Skips spaces and tabs, then returns the rest of the line (without the
  // line feed and a carriage return before it), keeping at most maxLength
  // characters; the rest of the line is skipped. The line feed is consumed.
  std::string restOfLine(std::size_t maxLength);

  // Bytes of the file not yet consumed.
  std::int64_t bytesRemaining() const;
  // The file offset of the next byte to consume, and moving there (for a
  // reader that consumed the cells by other means).
  std::int64_t position() const { return fileSize_ - bytesRemaining(); }
  bool seek(std::int64_t offset);
  int descriptor() const { return fd_; }
  std::int64_t fileSize() const { return fileSize_; }

  // Set by readers that found a value they could not use.
  bool failed = false;
  // Set with failed when the value was a cell size that is not positive.
  bool badCellSize = false;

 private:
  // Reads more of the file after keeping the bytes from keepFrom on; false
  // when nothing more could be read.
  bool refill(const char* keepFrom);

  int fd_ = -1;
  std::int64_t fileSize_ = 0;
  std::int64_t consumedBeforeBuffer_ = 0;  // file offset of buffer_[0]
  std::unique_ptr<char[]> buffer_;
  std::size_t capacity_ = 0;
  const char* cur_ = nullptr;
  const char* end_ = nullptr;
  const char* pendingEnd_ = nullptr;  // end of the peeked token
  bool eof_ = false;
};

// The longest text of a cell: a token beyond it is no number, on one thread
// and on many (the threads read the text in pieces of this size).
inline constexpr std::size_t kLongestCellText = std::size_t{256} << 10;

// True for the characters that separate numbers: space, tab, line feed,
// carriage return, vertical tab, form feed.
inline bool isTextSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace gv::raster::detail
