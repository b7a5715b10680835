// The scan behind the smallest exact cell type of a grid the client reads
// through its rows (a disk-based grid): the check of a whole grid's cells
// fetched block by block on the grid's thread, under the rule of
// gv/raster/cell_type_fits.h.
//
// With several threads the calling thread fetches blocks into a ring of
// slots while one run of chunks on the worker threads checks the blocks
// already fetched, so the fetching and the checking overlap and the
// threads start once. The answer does not depend on the threads: the flags
// only go from true to false, and stopping early (nothing smaller than the
// grid's own type left) changes no flag that decides.
#pragma once

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "gv/raster/cell_type_fits.h"
#include "gv/platform/worker_threads.h"

namespace gv::cli {

using gv::raster::CellTypeFits;
using gv::raster::DATA_TYPE;

// Fetches cells column .. column + count - 1 of row into `into`.
using FetchCells = std::function<void(std::size_t row, std::size_t column, std::size_t count, double* into)>;

// The cells of a grid in reading order, cut into blocks of at most
// blockCells cells (pieces of rows where a row is longer than a block).
class CellBlocks {
 public:
  CellBlocks(std::size_t columns, std::size_t rows, std::size_t blockCells, FetchCells fetch)
      : fetch_(std::move(fetch)), columns_(columns), total_(columns * rows), blockCells_(std::max<std::size_t>(blockCells, 1)) {}

  std::size_t count() const { return (total_ + blockCells_ - 1) / blockCells_; }
  std::size_t cellsIn(std::size_t block) const { return std::min(blockCells_, total_ - block * blockCells_); }
  std::size_t capacity() const { return std::min(blockCells_, total_); }

  // Fetches block into into (cellsIn(block) doubles); on the grid's thread.
  void fetch(std::size_t block, double* into) const {
    std::size_t cell = block * blockCells_;
    const std::size_t end = cell + cellsIn(block);
    while (cell < end) {
      const std::size_t row = cell / columns_;
      const std::size_t column = cell % columns_;
      const std::size_t run = std::min(columns_ - column, end - cell);
      fetch_(row, column, run, into);
      into += run;
      cell += run;
    }
  }

 private:
  FetchCells fetch_;
  std::size_t columns_;
  std::size_t total_;
  std::size_t blockCells_;
};

inline CellTypeFits checkOnThisThread(const CellBlocks& blocks, CellTypeFits fits, DATA_TYPE current) {
  std::vector<double> slot(blocks.capacity());
  for (std::size_t b = 0; b < blocks.count() && !fits.allowsNothingBelow(current); ++b) {
    blocks.fetch(b, slot.data());
    fits = gv::raster::checkCells(slot.data(), blocks.cellsIn(b), fits, current);
  }
  return fits;
}

// How the ring is cut: slots of one block each, pieces of a block that a
// worker checks at a time.
struct RingShape {
  std::size_t slots;
  std::size_t pieceCells;
};

// The ring: block b lives in slot b % slots. The calling thread fills a
// slot once every piece of the block before it there is checked; a piece
// waits until its block is filled. Everything shared is under one mutex
// (a few hundred pieces; the checking runs outside it).
class CheckRing {
 public:
  CheckRing(const CellBlocks& blocks, CellTypeFits fits, DATA_TYPE current, RingShape shape)
      : blocks_(blocks),
        current_(current),
        slots_(std::max<std::size_t>(shape.slots, 1)),
        pieceCells_(std::max<std::size_t>(shape.pieceCells, 1)),
        piecesPerBlock_((blocks.capacity() + pieceCells_ - 1) / pieceCells_),
        fits_(fits),
        cells_(slots_, std::vector<double>(blocks.capacity())),
        piecesDone_(slots_, 0) {}

  // One piece (the chunks run in order: piece c belongs to block c /
  // piecesPerBlock); false once nothing below the current type is left.
  bool checkPiece(std::size_t chunk) {
    const std::size_t block = chunk / piecesPerBlock_;
    const std::size_t first = chunk % piecesPerBlock_ * pieceCells_;
    CellTypeFits start;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return filled_ > block || stop_; });
      if (stop_) return false;
      start = fits_;
    }
    const std::size_t cells = blocks_.cellsIn(block);
    const CellTypeFits found =
        first < cells ? gv::raster::checkCells(cells_[block % slots_].data() + first, std::min(pieceCells_, cells - first), start,
                                   current_)
                      : start;
    std::lock_guard lock(mutex_);
    fits_.merge(found);
    if (fits_.allowsNothingBelow(current_)) stop_ = true;
    ++piecesDone_[block % slots_];
    changed_.notify_all();
    return !stop_;
  }

  std::size_t chunks() const { return blocks_.count() * piecesPerBlock_; }

  // The calling thread's part: every block into its slot, in order.
  void fill() {
    for (std::size_t b = 0; b < blocks_.count(); ++b) {
      {
        std::unique_lock lock(mutex_);
        // The block that used this slot before is checked through.
        changed_.wait(lock, [&] { return b < slots_ || piecesDone_[b % slots_] == piecesPerBlock_ || stop_; });
        if (stop_) return;
        piecesDone_[b % slots_] = 0;
      }
      blocks_.fetch(b, cells_[b % slots_].data());
      std::lock_guard lock(mutex_);
      filled_ = b + 1;
      changed_.notify_all();
    }
  }

  // Wakes the pieces still waiting when the checking ended early.
  void finish() {
    std::lock_guard lock(mutex_);
    stop_ = true;
    changed_.notify_all();
  }

  CellTypeFits fits() {
    std::lock_guard lock(mutex_);
    return fits_;
  }

 private:
  const CellBlocks& blocks_;
  const DATA_TYPE current_;
  const std::size_t slots_;
  const std::size_t pieceCells_;
  const std::size_t piecesPerBlock_;
  CellTypeFits fits_;
  std::vector<std::vector<double>> cells_;
  std::vector<std::size_t> piecesDone_;
  std::size_t filled_ = 0;
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
};

// threads >= 2: the calling thread fetches, threads - 1 check.
inline CellTypeFits checkOnWorkers(const CellBlocks& blocks, CellTypeFits fits, DATA_TYPE current, unsigned threads,
                           RingShape shape) {
  CheckRing ring(blocks, fits, current, shape);
  // The run of chunks has a thread of its own; the calling thread fetches.
  // However the fetching ends, the checking is woken and joined.
  struct Checking {
    CheckRing& ring;
    std::thread thread;
    ~Checking() {
      ring.finish();
      if (thread.joinable()) thread.join();
    }
  } checking{ring, {}};
  try {
    checking.thread = std::thread([&ring, threads] {
      gv::platform::runChunks(
          threads - 1, ring.chunks(), [&ring](std::size_t c) { return ring.checkPiece(c); }, [] { return true; });
      ring.finish();
    });
  } catch (const std::system_error&) {
    return checkOnThisThread(blocks, fits, current);
  }
  ring.fill();
  checking.thread.join();
  return ring.fits();
}

// Every block of blocks checked: on the calling thread alone, or fetched
// there and checked on threads - 1 others.
inline CellTypeFits checkGridCells(const CellBlocks& blocks, CellTypeFits fits, DATA_TYPE current, unsigned threads,
                           RingShape shape) {
  if (fits.allowsNothingBelow(current)) return fits;
  if (threads < 2 || blocks.count() < 2) return checkOnThisThread(blocks, fits, current);
  return checkOnWorkers(blocks, fits, current, threads, shape);
}

}  // namespace gv::cli
