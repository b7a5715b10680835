// ASCII grids (.asc): a keyword header in any order and case, the cells as
// whitespace-separated numbers from the top row, and a footer with the
// PROJECTION and NOTES texts. Always held in memory.
//
// Numbers are written in the shortest text that reads back to the same value
// of the cell type, so a grid survives a write and a read unchanged.
#include <cctype>
#include <climits>
#include <cmath>
#include <string>

#include "cell_traits.h"
#include "gv/frame/errors.h"
#include "gv/raster/typed_grid.h"
#include "gv/platform/file_io.h"
#include "progress_counter.h"
#include "text_scanner.h"
#include "gv/platform/worker_threads.h"
#include "ascii_parallel.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace gv::raster {

namespace detail {

inline std::string upperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Longest PROJECTION or NOTES text an ASCII grid keeps: all the header can
// hold, so written texts read back whole.
inline constexpr std::size_t kAsciiTextLength = 255;

template <typename V>
void writeNumberLine(gv::platform::ReplacingFile& out, const char* keyword, V value) {
  out.write(keyword, std::char_traits<char>::length(keyword));
  char* p = out.reserve(kMaxNumberText + 1);
  char* end = formatNumber(p, value);
  *end++ = '\n';
  out.advance(static_cast<std::size_t>(end - p));
}

}  // namespace detail

template <typename T, typename H>
bool typed_grid<T, H>::asciiIsHeaderValue(std::string_view keyword, detail::TextScanner& in,
                                          bool inFooter) {
  const std::string key = detail::upperCase(keyword);
  const auto readDouble = [&](double& v) {
    if (!detail::parseNumber(in.nextToken(), v)) in.failed = true;
    return !in.failed;
  };
  // A cell size must be a positive finite number; anything else marks the
  // file invalid (the header setters alone would keep the old size).
  const auto readCellSize = [&](double& v) {
    if (!readDouble(v)) return false;
    if (!(v > 0.0) || !std::isfinite(v)) in.failed = in.badCellSize = true;
    return !in.failed;
  };
  double v = 0.0;
  if (key == "NCOLS" || key == "NROWS") {
    long n = 0;
    if (!detail::parseNumber(in.nextToken(), n)) {
      in.failed = true;
    } else if (!inFooter) {
      // The dimensions belong to the header: a footer keyword must not
      // change the size of cells already read.
      if (key == "NCOLS") {
        header_.setNumberCols(n);
      } else {
        header_.setNumberRows(n);
      }
    }
  } else if (key == "XLLCENTER" || key == "XLL" || key == "XLLCORNER") {
    if (readDouble(v)) {
      header_.setXllcenter(v);
      asciiXCorner_ = key == "XLLCORNER";
    }
  } else if (key == "YLLCENTER" || key == "YLL" || key == "YLLCORNER") {
    if (readDouble(v)) {
      header_.setYllcenter(v);
      asciiYCorner_ = key == "YLLCORNER";
    }
  } else if (key == "CELLSIZE") {
    if (readCellSize(v)) {
      header_.setDy(v);
      header_.setDx(v);
    }
  } else if (key == "DX") {
    if (readCellSize(v)) header_.setDx(v);
  } else if (key == "DY") {
    if (readCellSize(v)) header_.setDy(v);
  } else if (key == "NODATA_VALUE") {
    T nd{};
    if (!asciiParseValue(in.nextToken(), nd)) {
      in.failed = true;
    } else {
      header_.setNodataValue(nd);
    }
  } else if (key == "PROJECTION") {
    in.consume();
    header_.setProjection(in.restOfLine(detail::kAsciiTextLength).c_str());
  } else if (key == "NOTES") {
    in.consume();
    header_.setNotes(in.restOfLine(detail::kAsciiTextLength).c_str());
  } else {
    return false;
  }
  return true;
}

namespace detail {
inline bool isAsciiKeyword(std::string_view token) {
  static constexpr std::string_view kKeywords[] = {
      "NCOLS",  "NROWS",     "XLLCENTER", "XLL", "XLLCORNER", "YLLCENTER",    "YLL",
      "YLLCORNER", "CELLSIZE", "DX",     "DY",  "NODATA_VALUE", "PROJECTION", "NOTES"};
  if (token.size() > 12) return false;
  const std::string key = upperCase(token);
  for (std::string_view k : kKeywords) {
    if (key == k) return true;
  }
  return false;
}
}  // namespace detail

template <typename T, typename H>
bool typed_grid<T, H>::asciiParseValue(std::string_view token, T& value) {
  if (asciiExactFits_) return detail::parseCell(token, value, *asciiExactFits_, std::true_type{});
  return detail::parseNumber(token, value);
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiReadHeader(detail::TextScanner& in) {
  asciiXCorner_ = false;
  asciiYCorner_ = false;
  while (!in.failed) {
    const std::string_view token = in.peekToken();
    if (token.empty() || !detail::isAsciiKeyword(token)) break;
    const std::string keyword(token);
    in.consume();
    asciiIsHeaderValue(keyword, in);
  }
  if (in.failed) return false;
  // The corner is converted with the cell size known at the end of the
  // header, so the keywords may come in any order.
  if (asciiXCorner_) {
    header_.setXllcenter(header_.getXllcenter() + header_.getDx() * 0.5);
    asciiXCorner_ = false;
  }
  if (asciiYCorner_) {
    header_.setYllcenter(header_.getYllcenter() + header_.getDy() * 0.5);
    asciiYCorner_ = false;
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiReadFooter(detail::TextScanner& in) {
  while (true) {
    const std::string_view token = in.nextToken();
    if (token.empty()) break;
    if (!detail::isAsciiKeyword(token)) continue;  // stray tokens are skipped
    const std::string keyword(token);
    asciiIsHeaderValue(keyword, in, /*inFooter=*/true);
    if (in.failed) break;
  }
  // A keyword value that is no number ends the footer; what was read stays.
  in.failed = false;
  if (asciiXCorner_) header_.setXllcenter(header_.getXllcenter() + header_.getDx() * 0.5);
  if (asciiYCorner_) header_.setYllcenter(header_.getYllcenter() + header_.getDy() * 0.5);
  asciiXCorner_ = asciiYCorner_ = false;
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiReadDiskToDisk(ProgressFn cb) {
  inRam_ = true;
  return asciiReadDiskToMemory(cb);
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiReadDiskToMemory(ProgressFn cb) {
  detail::TextScanner in;
  if (!in.open(filename_.c_str())) {
    recordError(gv::frame::kCouldntOpenFile);
    return false;
  }
  // A header value that is no number leaves no cells and no code, like a
  // cell that is no number.
  if (!asciiReadHeader(in)) {
    // A cell size that is not positive is a bad header, like negative
    // dimensions.
    if (in.badCellSize) recordError(gv::frame::kRowsOrColumnsZero);
    return false;
  }
  const T nd = header_.getNodataValue();
  resetStatistics(nd);
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  // Both sizes must be positive: an empty file, random bytes, a header
  // without NROWS or with NCOLS 0 are no grids, and reading them as empty
  // ones would let garbage overwrite good outputs.
  if (rows <= 0 || cols <= 0) {
    recordError(gv::frame::kRowsOrColumnsZero);
    return false;
  }
  if (!asciiGeoreferenceIsFinite()) return false;
  if (rows > INT_MAX || cols > INT_MAX) {
    recordError(gv::frame::kCouldntAllocateMemory);
    return false;
  }
  const std::int64_t total = static_cast<std::int64_t>(rows) * cols;
  // Every cell but the last takes at least two bytes (a digit and a
  // separator): a header promising more cells than that is a short file,
  // found before anything is allocated.
  if (total > 0 && total > in.bytesRemaining() / 2 + 1) return false;

  detail::ProgressCounter::announce(cb, 0, "Allocating and Initializing Memory");
  const unsigned threads = total >= (std::int64_t{1} << 18) ? gv::platform::workerThreads() : 1;
  if (!alloc(threads == 1)) return false;

  detail::ProgressCounter progress(cb, "Reading Ascii Grid", total, &closeRequested_);
  T* cell = cells_.get();
  if (threads > 1) {
    // The rest of the file parsed on the worker threads, each chunk read in
    // pieces (no copy of the text, no mapping); the footer is then read
    // from where the cells end.
    const std::int64_t start = in.position();
    const std::size_t size = static_cast<std::size_t>(in.fileSize() - start);
    detail::ReadExtremes<T> extremes;
    std::size_t end = 0;
    const bool ok = detail::parseCellsInParallel(detail::FileText{in.descriptor(), start}, size, cell, total, nd,
                                                 threads, detail::asciiChunkCount(size, threads), progress,
                                                 &closeRequested_, extremes, end, asciiExactFits_);
    if (!ok || !in.seek(start + static_cast<std::int64_t>(end))) {
      dealloc();
      return false;
    }
    adoptReadExtremes(extremes);
    asciiReadFooter(in);
    if (!asciiGeoreferenceIsFinite()) {
      dealloc();
      return false;
    }
    return true;
  }
  for (std::int64_t done = 0; done < total; ++done) {
    T value{};
    const std::string_view token = in.nextToken();
    if (token.size() > detail::kLongestCellText || !asciiParseValue(token, value)) {
      dealloc();
      return false;
    }
    cell[done] = value;
    noteReadValue(value);
    if (!progress.reached(done + 1)) {
      dealloc();
      return false;
    }
  }
  asciiReadFooter(in);
  if (!asciiGeoreferenceIsFinite()) {
    dealloc();
    return false;
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiGeoreferenceIsFinite() {
  // A NaN or infinite corner places no cell anywhere.
  if (std::isfinite(header_.getXllcenter()) && std::isfinite(header_.getYllcenter())) return true;
  recordError(gv::frame::kInvalidFile);
  return false;
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteHeader(gv::platform::ReplacingFile& out) {
  detail::writeNumberLine(out, "NCOLS ", header_.getNumberCols());
  detail::writeNumberLine(out, "NROWS ", header_.getNumberRows());
  detail::writeNumberLine(out, "XLLCENTER ", header_.getXllcenter());
  detail::writeNumberLine(out, "YLLCENTER ", header_.getYllcenter());
  if (header_.getDx() == header_.getDy()) {
    detail::writeNumberLine(out, "CELLSIZE ", header_.getDx());
  } else {
    // CELLSIZE alone would lose dY; DX and DY keep both.
    detail::writeNumberLine(out, "DX ", header_.getDx());
    detail::writeNumberLine(out, "DY ", header_.getDy());
  }
  detail::writeNumberLine(out, "NODATA_VALUE ", header_.getNodataValue());
  return out.good();
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteFooter(gv::platform::ReplacingFile& out) {
  out.write("PROJECTION ", 11);
  out.write(header_.getProjection());
  out.put('\n');
  out.write("NOTES ", 6);
  out.write(header_.getNotes());
  out.put('\n');
  return out.good();
}

namespace detail {
// The text of a block of rows: room for the longest text of every cell,
// left untouched beyond what is written (the room is four times the text
// of a DEM, and zeroing it would touch it all).
struct RowsText {
  std::unique_ptr<char[]> data;
  std::size_t room = 0;
  std::size_t size = 0;
};

// The text of rows [first, last) of an in-memory grid, as the writer puts
// them: every cell followed by one space, a line feed after each row.
template <typename T>
void formatAsciiRows(T* const* rows, long cols, long first, long last, RowsText& text) {
  const std::size_t room = static_cast<std::size_t>(last - first) * (static_cast<std::size_t>(cols) * (kMaxNumberText + 1) + 1);
  if (text.room < room) {
    text.data = std::make_unique_for_overwrite<char[]>(room);
    text.room = room;
  }
  char* p = text.data.get();
  for (long r = first; r < last; ++r) {
    const T* row = rows[r];
    for (long c = 0; c < cols; ++c) {
      p = formatNumber(p, row[c]);
      *p++ = ' ';
    }
    *p++ = '\n';
  }
  text.size = static_cast<std::size_t>(p - text.data.get());
}
}  // namespace detail

template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteFile(const std::string& filename, ProgressFn cb) {
  gv::platform::ReplacingFile out;
  if (!out.create(filename)) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  asciiWriteHeader(out);
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  const std::int64_t total = rows > 0 && cols > 0 ? static_cast<std::int64_t>(rows) * cols : 0;
  detail::ProgressCounter progress(cb, "Writing Ascii Grid", total, &closeRequested_);
  const unsigned threads = inRam_ && cells_ ? gv::platform::workerThreads() : 1;
  if (threads > 1 && total >= (std::int64_t{1} << 18)) {
    if (!asciiWriteRowsInParallel(out, progress, threads)) return false;
  } else {
    std::int64_t done = 0;
    for (long r = 0; r < rows && out.good(); ++r) {
      for (long c = 0; c < cols; ++c) {
        const T value = inRam_ ? rows_[r][c] : getValue(static_cast<int>(c), static_cast<int>(r));
        char* p = out.reserve(detail::kMaxNumberText + 1);
        char* end = detail::formatNumber(p, value);
        *end++ = ' ';
        out.advance(static_cast<std::size_t>(end - p));
        // Closed by a callback: the temporary goes, the target stays.
        if (!progress.reached(++done)) return false;
      }
      out.put('\n');
    }
  }
  asciiWriteFooter(out);
  if (!out.commit()) {
    recordError(gv::frame::kCouldntCreateFile);
    return false;
  }
  return true;
}

// Rows formatted on worker threads, a block of rows per thread per round,
// and written in order: while one round is written (by one of the threads)
// the others format the next, and the calling thread alone reports
// progress, after each round: the bytes are those of the one-thread writer,
// the reports the same ones.
template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteRowsInParallel(gv::platform::ReplacingFile& out, detail::ProgressCounter& progress,
                                                unsigned threads) {
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  // About 1 MB of text per block keeps the memory of two rounds bounded.
  const long rowsPerBlock =
      std::max(1L, static_cast<long>((std::size_t{1} << 20) / (static_cast<std::size_t>(cols) * 8 + 1)));
  struct Round {
    long first = 0, end = 0;
    unsigned blocks = 0;
    std::vector<detail::RowsText> texts;
    std::vector<char> failed;
  };
  Round rounds[2];
  for (Round& round : rounds) {
    round.texts.resize(threads);
    round.failed.resize(threads);
  }
  const auto plan = [&](Round& round, long first) {
    round.first = first;
    round.end = std::min<long>(rows, first + rowsPerBlock * static_cast<long>(threads));
    round.blocks = static_cast<unsigned>((round.end - first + rowsPerBlock - 1) / rowsPerBlock);
    std::fill(round.failed.begin(), round.failed.end(), 0);
  };
  T* const* rowPointers = rows_.get();
  const auto format = [&](Round& round, unsigned b) {
    const long from = round.first + static_cast<long>(b) * rowsPerBlock;
    try {
      detail::formatAsciiRows(rowPointers, cols, from, std::min(round.end, from + rowsPerBlock), round.texts[b]);
    } catch (const std::exception&) {
      round.failed[b] = 1;
    }
  };
  plan(rounds[0], 0);
  gv::platform::runChunks(
      threads, rounds[0].blocks,
      [&](std::size_t b) {
        format(rounds[0], static_cast<unsigned>(b));
        return true;
      },
      [] { return true; });
  std::int64_t done = 0;
  for (int current = 0;; current = 1 - current) {
    Round& written = rounds[current];
    Round& ahead = rounds[1 - current];
    for (unsigned b = 0; b < written.blocks; ++b) {
      if (written.failed[b]) {
        recordError(gv::frame::kCouldntAllocateMemory);
        return false;
      }
    }
    const bool more = written.end < rows;
    if (more) plan(ahead, written.end);
    // Chunk 0 writes this round; the others format the next one.
    gv::platform::runChunks(
        threads, 1 + (more ? ahead.blocks : 0),
        [&](std::size_t c) {
          if (c == 0) {
            for (unsigned b = 0; b < written.blocks && out.good(); ++b)
              out.write(written.texts[b].data.get(), written.texts[b].size);
          } else {
            format(ahead, static_cast<unsigned>(c - 1));
          }
          return true;
        },
        [] { return true; });
    for (unsigned b = 0; b < written.blocks; ++b) {
      const long from = written.first + static_cast<long>(b) * rowsPerBlock;
      done += static_cast<std::int64_t>(std::min(written.end, from + rowsPerBlock) - from) * cols;
      if (!progress.reached(done)) return false;  // closed by a callback
    }
    if (!out.good()) return true;  // the commit reports the failed write
    if (!more) return true;
  }
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteMemoryToDisk(ProgressFn cb) {
  return asciiWriteFile(filename_, cb);
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiSaveAs(const char* filename, ProgressFn cb) {
  if (!asciiWriteFile(filename, cb)) return false;
  closeNow();
  return openNow(filename, true, ASCII_GRID, cb);
}

template <typename T, typename H>
bool typed_grid<T, H>::asciiWriteDiskToDisk() {
  return false;
}

}  // namespace gv::raster
