// The cells of an ASCII grid parsed on worker threads from the file: the
// text after the header is cut into chunks at whitespace, the tokens of
// every chunk are counted (so each chunk knows the index of its first cell),
// then parsed straight into the cell block, each chunk read piece by piece
// into a buffer of its thread. Results are those of the
// one-thread reader bit for bit: the same parse of each token, the same
// failure (a token that is no number among the cells, or too few of them,
// wherever it lies), statistics merged in reading order, and progress
// reported only from the calling thread, each percentage once.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

#include "cell_traits.h"
#include "gv/frame/number_rules.h"
#include "gv/raster/cell_type_fits.h"
#include "progress_counter.h"
#include "read_extremes.h"
#include "text_scanner.h"
#include "token_count.h"
#include "gv/platform/file_io.h"
#include "gv/platform/worker_threads.h"

namespace gv::raster::detail {

// The number of chunks the text of an ASCII grid's cells is cut into for
// threads: four per thread, each at least 64 KB.
inline std::size_t asciiChunkCount(std::size_t size, unsigned threads) {
  return std::max<std::size_t>(1, std::min<std::size_t>(std::size_t{threads} * 4, size / 65536 + 1));
}

// One cell's token as value. Plainly: parsed as a T. Exactly (read for
// the smallest cell type that holds the grid): parsed as a double, as a
// grid of doubles reads it, noted in fits and stored converted to T; false
// once T no longer holds every value read exactly, as for a token that is
// no number.
template <typename T>
bool parseCell(std::string_view token, T& value, CellTypeFits&, std::false_type) {
  return parseNumber(token, value);
}
template <typename T>
bool parseCell(std::string_view token, T& value, CellTypeFits& fits, std::true_type) {
  double read = 0;
  if (!parseNumber(token, read)) return false;
  fits.note(read);
  value = gv::frame::cellFromDouble<T>(read);
  return holdsExactly<T>(fits);
}

// How readCell ended: a cell read, a token of another form than a plain
// decimal (parseCell decides it), or a cell T cannot hold exactly.
enum class CellRead { read, otherForm, refused };

// The cell whose token starts at first, as parseCell reads it, in one pass
// over a plain decimal token ending at a separator or at last; *end
// receives where it ends.
template <typename T, typename Exactly>
CellRead readCell(const char* first, const char* last, T& value, CellTypeFits& fits, Exactly, const char*& end) {
  if constexpr (!std::is_floating_point_v<T>) {
    return CellRead::otherForm;
  } else {
    using Read = std::conditional_t<Exactly::value, double, T>;
    Read read{};
    PlainDecimal decimal;
    end = readPlainDecimal(first, last, read, decimal);
    if (!end || (end != last && !isTextSpace(*end))) return CellRead::otherForm;
    if constexpr (Exactly::value) {
      fits.noteDecimal(read, decimal.digits, decimal.scale, decimal.fraction);
      value = gv::frame::cellFromDouble<T>(read);
      return holdsExactly<T>(fits) ? CellRead::read : CellRead::refused;
    } else {
      value = read;
      return CellRead::read;
    }
  }
}

// Where the text of the cells comes from: bytes [offset, offset + length)
// of it into `into`, false when fewer are there (a file cut short while it
// is read).
struct MemoryText {
  const char* text;
  bool read(std::size_t offset, std::size_t length, char* into) const {
    std::memcpy(into, text + offset, length);
    return true;
  }
};
struct FileText {
  int fd;
  std::int64_t start;  // the file offset of the text's first byte
  bool read(std::size_t offset, std::size_t length, char* into) const {
    return gv::platform::preadFull(fd, into, length, start + static_cast<std::int64_t>(offset)) == length;
  }
};

// The text is read in pieces of this size into one buffer per thread at a
// time, so it is never mapped (a file cut short while it is read fails the
// read, it does not kill the process) and only the buffers count towards
// the process's memory. A piece holds the longest cell text.
inline constexpr std::size_t kAsciiPieceBytes = kLongestCellText;

// Buffers of two pieces, one for each chunk being read: as many as threads
// read at once, made before the threads start (work on them must not
// throw; running out of memory fails the read as any allocation of it) and
// reused.
class PieceBuffers {
 public:
  PieceBuffers(std::size_t pieceBytes, std::size_t count) {
    free_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) free_.push_back(std::make_unique_for_overwrite<char[]>(2 * pieceBytes));
  }
  // Null only if more chunks ran at once than there are buffers.
  std::unique_ptr<char[]> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return nullptr;
    std::unique_ptr<char[]> buffer = std::move(free_.back());
    free_.pop_back();
    return buffer;
  }
  void give(std::unique_ptr<char[]> buffer) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(buffer));  // within the capacity reserved
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<char[]>> free_;
};

// A chunk's buffer for as long as its work runs.
class PieceBuffer {
 public:
  explicit PieceBuffer(PieceBuffers& from) : from_(from), buffer_(from.take()) {}
  ~PieceBuffer() {
    if (buffer_) from_.give(std::move(buffer_));
  }
  PieceBuffer(const PieceBuffer&) = delete;
  PieceBuffer& operator=(const PieceBuffer&) = delete;
  char* get() const { return buffer_.get(); }

 private:
  PieceBuffers& from_;
  std::unique_ptr<char[]> buffer_;
};

// The first separator at or after `at` (size when there is none): a chunk
// never starts inside a token.
template <typename Source>
bool separatorFrom(const Source& text, std::size_t size, std::size_t at, std::size_t& found) {
  char window[256];
  while (at < size) {
    const std::size_t length = std::min(sizeof window, size - at);
    if (!text.read(at, length, window)) return false;
    for (std::size_t i = 0; i < length; ++i) {
      if (isTextSpace(window[i])) {
        found = at + i;
        return true;
      }
    }
    at += length;
  }
  found = size;
  return true;
}

// Parses total cells from text [0, size), cut into `chunks` chunks, into
// cells. end receives the offset (in text) just after the last cell's
// token. False when a token is no number of T or there are fewer than total
// tokens, when the text cannot be read whole, or when *stop is set by a
// progress report. With exact, every cell is parsed as parseCell parses it
// exactly and exact receives what the values allow (false also when T
// cannot hold one of them).
template <typename T, typename Source>
bool parseCellsInParallel(const Source& text, std::size_t size, T* cells, std::int64_t total, T nd,
                          unsigned threads, std::size_t chunks, ProgressCounter& progress, const bool* stop,
                          ReadExtremes<T>& extremes, std::size_t& end, CellTypeFits* exact = nullptr,
                          std::size_t pieceBytes = kAsciiPieceBytes) {
  chunks = std::max<std::size_t>(1, std::min(chunks, std::max<std::size_t>(size, 1)));
  std::vector<std::size_t> bounds(chunks + 1, size);
  bounds[0] = 0;
  for (std::size_t i = 1; i < chunks; ++i) {
    if (!separatorFrom(text, size, std::max(bounds[i - 1], size / chunks * i), bounds[i])) return false;
  }
  // As many buffers as chunks can run at once: one a thread.
  PieceBuffers buffers(pieceBytes, std::max<std::size_t>(1, std::min<std::size_t>(threads, chunks)));

  // Pass 1: tokens per chunk, piece by piece (a token cut between two
  // pieces counted once).
  std::vector<std::int64_t> counts(chunks, 0);
  const gv::platform::ChunkRun counted = gv::platform::runChunks(
      threads, chunks,
      [&](std::size_t c) {
        const PieceBuffer buffer(buffers);
        char* const piece = buffer.get();
        if (!piece) return false;
        std::int64_t count = 0;
        bool afterToken = false;
        for (std::size_t at = bounds[c]; at < bounds[c + 1];) {
          const std::size_t length = std::min(pieceBytes, bounds[c + 1] - at);
          if (!text.read(at, length, piece)) return false;
          count += countTokens(piece, length, !afterToken);
          afterToken = !isTextSpace(piece[length - 1]);
          at += length;
        }
        counts[c] = count;
        return true;
      },
      [] { return true; });
  if (counted != gv::platform::ChunkRun::done) return false;
  std::vector<std::int64_t> firstCell(chunks + 1, 0);
  for (std::size_t c = 0; c < chunks; ++c) firstCell[c + 1] = firstCell[c] + counts[c];
  if (firstCell[chunks] < total) return false;  // the cells run out

  // Pass 2: the chunks that hold cells, parsed piece by piece straight into
  // the cells; the calling thread reports the cells done between its own
  // chunks.
  std::size_t cellChunks = 0;
  while (cellChunks < chunks && firstCell[cellChunks] < total) ++cellChunks;
  std::vector<ReadExtremes<T>> parts(cellChunks);
  std::vector<CellTypeFits> partFits(exact ? cellChunks : 0);
  std::vector<std::size_t> lastEnd(cellChunks, 0);
  std::atomic<bool> bad{false};
  std::atomic<std::int64_t> done{0};
  const auto parseChunk = [&](std::size_t c, auto exactly) {
    // The chunk's extremes and end are kept in locals and stored once:
    // neighbouring chunks' entries share cache lines, which threads
    // writing them per cell would pass back and forth.
    const PieceBuffer buffer(buffers);
    char* const piece = buffer.get();
    if (!piece) bad = true;
    std::int64_t index = firstCell[c];
    std::int64_t sinceReport = 0;
    ReadExtremes<T> extremesHere;
    CellTypeFits fitsHere;
    std::size_t endHere = 0;
    std::size_t at = bounds[c];
    const std::size_t chunkEnd = bounds[c + 1];
    std::size_t carried = 0;  // the start of a token cut at the end of the last piece
    while (index < total && !bad.load(std::memory_order_relaxed) && (at < chunkEnd || carried > 0)) {
      const std::size_t length = std::min(pieceBytes, chunkEnd - at);
      if (!text.read(at, length, piece + carried)) {
        bad = true;
        break;
      }
      const std::size_t pieceStart = at - carried;  // the text offset of piece[0]
      at += length;
      std::size_t filled = carried + length;
      // The tokens that end in this piece; one cut at its end waits for
      // the next (the chunk's own end is a separator or the text's end).
      std::size_t stopAt = filled;
      if (at < chunkEnd) {
        while (stopAt > 0 && !isTextSpace(piece[stopAt - 1])) --stopAt;
        if (filled - stopAt > pieceBytes) {  // no number is that long
          bad = true;
          break;
        }
      }
      std::size_t p = 0;
      while (index < total) {
        while (p < stopAt && isTextSpace(piece[p])) ++p;
        if (p == stopAt) break;
        T value{};
        const char* tokenEnd = nullptr;
        const CellRead read = readCell(piece + p, piece + stopAt, value, fitsHere, exactly, tokenEnd);
        if (read == CellRead::read) {
          p = static_cast<std::size_t>(tokenEnd - piece);
        } else {
          const std::size_t start = p;
          while (p < stopAt && !isTextSpace(piece[p])) ++p;
          if (read == CellRead::refused || p - start > kLongestCellText ||
              !parseCell(std::string_view(piece + start, p - start), value, fitsHere, exactly)) {
            bad = true;
            break;
          }
        }
        cells[index++] = value;
        extremesHere.note(value, nd);
        endHere = pieceStart + p;
        if (++sinceReport == 65536) {
          done.fetch_add(sinceReport, std::memory_order_relaxed);
          sinceReport = 0;
        }
      }
      carried = filled - stopAt;
      if (carried > 0) std::memmove(piece, piece + stopAt, carried);
    }
    parts[c] = extremesHere;
    if constexpr (decltype(exactly)::value) partFits[c] = fitsHere;
    lastEnd[c] = endHere;
    done.fetch_add(sinceReport, std::memory_order_relaxed);
    return !bad.load();
  };
  const gv::platform::ChunkRun run = gv::platform::runChunks(
      threads, cellChunks,
      [&](std::size_t c) { return exact ? parseChunk(c, std::true_type{}) : parseChunk(c, std::false_type{}); },
      [&] { return progress.reached(std::min(done.load(std::memory_order_relaxed), total - 1)); });
  if (exact) {
    for (const CellTypeFits& part : partFits) exact->merge(part);
  }
  if (run != gv::platform::ChunkRun::done) return false;
  if (!progress.reached(total) || (stop && *stop)) return false;
  for (std::size_t c = 0; c < cellChunks; ++c) extremes.append(parts[c]);
  end = lastEnd[cellChunks - 1];
  return true;
}

}  // namespace gv::raster::detail
