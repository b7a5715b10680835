// The cells of an ASCII grid parsed on worker threads from the mapped file:
// the text after the header is cut into chunks at whitespace, the tokens of
// every chunk are counted (so each chunk knows the index of its first cell),
// then parsed straight into the cell block. Results are those of the
// one-thread reader bit for bit: the same parse of each token, the same
// failure (a token that is no number among the cells, or too few of them,
// wherever it lies), statistics merged in reading order, and progress
// reported only from the calling thread, each percentage once.
#pragma once

#include <algorithm>
#include <atomic>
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

// Parses total cells from text[0, size), cut into `chunks` chunks, into
// cells. end receives the offset (in text) just after the last cell's
// token. False when a token is no number of T or there are fewer than total
// tokens, or when *stop is set by a progress report. With exact, every
// cell is parsed as parseCell parses it exactly and exact receives what the
// values allow (false also when T cannot hold one of them).
template <typename T>
bool parseCellsInParallel(const char* text, std::size_t size, T* cells, std::int64_t total, T nd,
                          unsigned threads, std::size_t chunks, ProgressCounter& progress, const bool* stop,
                          ReadExtremes<T>& extremes, std::size_t& end, CellTypeFits* exact = nullptr) {
  chunks = std::max<std::size_t>(1, std::min(chunks, std::max<std::size_t>(size, 1)));
  std::vector<std::size_t> bounds(chunks + 1, size);
  bounds[0] = 0;
  for (std::size_t i = 1; i < chunks; ++i) {
    std::size_t p = std::max(bounds[i - 1], size / chunks * i);
    while (p < size && !isTextSpace(text[p])) ++p;  // never inside a token
    bounds[i] = p;
  }

  // Pass 1: tokens per chunk.
  std::vector<std::int64_t> counts(chunks, 0);
  gv::platform::runChunks(
      threads, chunks,
      [&](std::size_t c) {
        counts[c] = countTokens(text + bounds[c], bounds[c + 1] - bounds[c]);
        return true;
      },
      [] { return true; });
  std::vector<std::int64_t> firstCell(chunks + 1, 0);
  for (std::size_t c = 0; c < chunks; ++c) firstCell[c + 1] = firstCell[c] + counts[c];
  if (firstCell[chunks] < total) return false;  // the cells run out

  // Pass 2: the chunks that hold cells, parsed in place; the calling thread
  // reports the cells done between its own chunks.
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
    std::int64_t index = firstCell[c];
    std::size_t p = bounds[c];
    const std::size_t stopAt = bounds[c + 1];
    std::int64_t sinceReport = 0;
    ReadExtremes<T> extremesHere;
    CellTypeFits fitsHere;
    std::size_t endHere = 0;
    while (index < total && !bad.load(std::memory_order_relaxed)) {
      while (p < stopAt && isTextSpace(text[p])) ++p;
      if (p == stopAt) break;
      T value{};
      const char* end = nullptr;
      const CellRead read = readCell(text + p, text + stopAt, value, fitsHere, exactly, end);
      if (read == CellRead::read) {
        p = static_cast<std::size_t>(end - text);
      } else {
        const std::size_t start = p;
        while (p < stopAt && !isTextSpace(text[p])) ++p;
        if (read == CellRead::refused ||
            !parseCell(std::string_view(text + start, p - start), value, fitsHere, exactly)) {
          bad = true;
          break;
        }
      }
      cells[index++] = value;
      extremesHere.note(value, nd);
      endHere = p;
      if (++sinceReport == 65536) {
        done.fetch_add(sinceReport, std::memory_order_relaxed);
        sinceReport = 0;
      }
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
