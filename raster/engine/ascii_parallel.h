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
#include <chrono>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

#include "cell_traits.h"
#include "progress_counter.h"
#include "text_scanner.h"

namespace gv::raster::detail {

// The statistics of a run of cells under the reader's rule: a first value
// seeds both extremes (a no-data value keeps them unseeded); later values
// other than no-data widen them (a NaN never does).
template <typename T>
struct ReadExtremes {
  bool seeded = false;
  T minimum{}, maximum{};
  // The plain extremes of the values that are neither no-data nor NaN, for
  // when the run follows a seeded one.
  bool any = false;
  T low{}, high{};

  void note(T v, T nd) {
    if (!seeded) {
      if (!isNodata(v, nd)) {
        seeded = true;
        minimum = maximum = v;
      }
    } else if (!isNodata(v, nd)) {
      if (v < minimum) {
        minimum = v;
      } else if (v > maximum) {
        maximum = v;
      }
    }
    if (!isNodata(v, nd) && !isNan(v)) {
      if (!any) {
        any = true;
        low = high = v;
      } else {
        low = v < low ? v : low;
        high = v > high ? v : high;
      }
    }
  }
  // This run followed by next.
  void append(const ReadExtremes& next) {
    if (!seeded) {
      *this = next;
      return;
    }
    if (next.any) {
      if (next.low < minimum) minimum = next.low;
      if (next.high > maximum) maximum = next.high;
    }
    if (next.any && !any) {
      any = true;
      low = next.low;
      high = next.high;
    } else if (next.any) {
      low = next.low < low ? next.low : low;
      high = next.high > high ? next.high : high;
    }
  }
};

// Parses total cells from text[0, size) into cells. end receives the offset
// (in text) just after the last cell's token. False when a token is no
// number of T or there are fewer than total tokens, or when *stop is set by
// a progress report.
template <typename T>
bool parseCellsInParallel(const char* text, std::size_t size, T* cells, std::int64_t total, T nd,
                          unsigned threads, ProgressCounter& progress, const bool* stop,
                          ReadExtremes<T>& extremes, std::size_t& end) {
  const std::size_t chunks = std::max<std::size_t>(1, std::min<std::size_t>(threads * 4, size / 65536 + 1));
  std::vector<std::size_t> bounds(chunks + 1, size);
  bounds[0] = 0;
  for (std::size_t i = 1; i < chunks; ++i) {
    std::size_t p = std::max(bounds[i - 1], size / chunks * i);
    while (p < size && !isTextSpace(text[p])) ++p;  // never inside a token
    bounds[i] = p;
  }
  const auto forEachChunk = [&](auto work) {
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
      for (std::size_t c; (c = next.fetch_add(1)) < chunks;) work(c);
    };
    std::vector<std::thread> workers;
    try {
      for (unsigned t = 1; t < threads && t < chunks; ++t) workers.emplace_back(run);
    } catch (const std::exception&) {
    }
    run();
    for (std::thread& w : workers) w.join();
  };

  // Pass 1: tokens per chunk.
  std::vector<std::int64_t> counts(chunks, 0);
  forEachChunk([&](std::size_t c) {
    std::int64_t n = 0;
    bool inToken = false;
    for (std::size_t p = bounds[c]; p < bounds[c + 1]; ++p) {
      const bool space = isTextSpace(text[p]);
      n += !space && !inToken;
      inToken = !space;
    }
    counts[c] = n;
  });
  std::vector<std::int64_t> firstCell(chunks + 1, 0);
  for (std::size_t c = 0; c < chunks; ++c) firstCell[c + 1] = firstCell[c] + counts[c];
  if (firstCell[chunks] < total) return false;  // the cells run out

  // Pass 2: the chunks that hold cells, parsed in place; the calling thread
  // reports the cells done while the workers parse.
  std::vector<ReadExtremes<T>> parts(chunks);
  std::vector<std::size_t> lastEnd(chunks, 0);
  std::atomic<bool> bad{false};
  std::atomic<bool> abandon{false};
  std::atomic<std::int64_t> done{0};
  std::atomic<unsigned> finished{0};
  unsigned cellChunks = 0;
  while (cellChunks < chunks && firstCell[cellChunks] < total) ++cellChunks;
  const auto parseChunk = [&](std::size_t c) {
    std::int64_t index = firstCell[c];
    std::size_t p = bounds[c];
    const std::size_t stopAt = bounds[c + 1];
    std::int64_t sinceReport = 0;
    while (index < total && !bad.load(std::memory_order_relaxed) && !abandon.load(std::memory_order_relaxed)) {
      while (p < stopAt && isTextSpace(text[p])) ++p;
      if (p == stopAt) break;
      const std::size_t start = p;
      while (p < stopAt && !isTextSpace(text[p])) ++p;
      T value{};
      if (!parseNumber(std::string_view(text + start, p - start), value)) {
        bad = true;
        break;
      }
      cells[index++] = value;
      parts[c].note(value, nd);
      lastEnd[c] = p;
      if (++sinceReport == 65536) {
        done.fetch_add(sinceReport, std::memory_order_relaxed);
        sinceReport = 0;
      }
    }
    done.fetch_add(sinceReport, std::memory_order_relaxed);
    finished.fetch_add(1);
  };
  std::atomic<std::size_t> next{0};
  const auto run = [&] {
    for (std::size_t c; (c = next.fetch_add(1)) < cellChunks;) parseChunk(c);
  };
  std::vector<std::thread> workers;
  try {
    for (unsigned t = 0; t < threads && t < cellChunks; ++t) workers.emplace_back(run);
  } catch (const std::exception&) {
  }
  if (workers.empty()) run();
  bool stopped = false;
  while (finished.load() < cellChunks) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!stopped && !progress.reached(std::min(done.load(), total - 1))) {
      stopped = true;
      abandon = true;
    }
  }
  for (std::thread& w : workers) w.join();
  if (stopped || bad.load()) return false;
  if (!progress.reached(total) || (stop && *stop)) return false;
  for (unsigned c = 0; c < cellChunks; ++c) extremes.append(parts[c]);
  end = lastEnd[cellChunks - 1];
  return true;
}

}  // namespace gv::raster::detail
