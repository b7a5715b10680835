// Grids in the smallest cell type that holds their values: an ASCII grid
// read as doubles would read it but kept in fewer bytes, what the cells of
// a grid allow, and a grid converted to another cell type on the worker
// threads. Included by typed_grid_instances.cpp only.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "cell_traits.h"
#include "gv/frame/errors.h"
#include "gv/frame/number_rules.h"
#include "gv/platform/worker_threads.h"
#include "gv/raster/cell_type_fits.h"
#include "gv/raster/typed_grid.h"
#include "memory_pass.h"
#include "read_extremes.h"

namespace gv::raster {

namespace detail {
// Cells a worker checks at a time, and from how many cells the work is
// worth the threads.
inline constexpr std::size_t kFitsPieceCells = std::size_t{1} << 18;
}  // namespace detail

template <typename T, typename H>
bool typed_grid<T, H>::openAsciiExactly(const char* filename, ProgressFn cb, CellTypeFits& fits) {
  if (busy_ > 0) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  ++busy_;
  fits = CellTypeFits{};
  asciiExactFits_ = &fits;
  bool ok = openNow(filename, true, ASCII_GRID, cb);
  asciiExactFits_ = nullptr;
  // A no-data value in the footer comes after every cell.
  if (ok && !holdsExactly<T>(fits)) {
    abandon();
    ok = false;
  }
  return finishOperation(ok);
}

template <typename T, typename H>
CellTypeFits typed_grid<T, H>::cellTypeFits() const {
  const DATA_TYPE own = detail::cell_traits<T>::kDataType;
  if (!inRam_ || !cells_) return CellTypeFits{false, false, false};
  CellTypeFits fits;
  fits.note(static_cast<double>(header_.getNodataValue()));
  const std::size_t count = cellCount();
  const std::size_t pieces = (count + detail::kFitsPieceCells - 1) / detail::kFitsPieceCells;
  const unsigned threads = pieces > 1 ? gv::platform::workerThreads() : 1;
  std::vector<CellTypeFits> found(pieces);
  // Once a piece leaves nothing below the grid's own type, no other piece
  // can change the answer.
  std::atomic<bool> settled{fits.allowsNothingBelow(own)};
  const T* cells = cells_.get();
  gv::platform::runChunks(
      threads, pieces,
      [&](std::size_t piece) {
        if (settled.load(std::memory_order_relaxed)) return true;
        const std::size_t first = piece * detail::kFitsPieceCells;
        found[piece] = checkCells(cells + first, std::min(detail::kFitsPieceCells, count - first), fits, own);
        if (found[piece].allowsNothingBelow(own)) settled = true;
        return true;
      },
      [] { return true; });
  if (settled.load()) return CellTypeFits{false, false, false};
  for (const CellTypeFits& piece : found) fits.merge(piece);
  return fits;
}

template <typename T, typename H>
template <typename U, typename HU>
bool typed_grid<T, H>::convertFrom(typed_grid<U, HU>& source) {
  if (busy_ > 0) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  U* const* from = source.getArrayPtr();
  if (!from) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  closeNow();
  const HU header = source.getHeader();
  header_.setDx(header.getDx());
  header_.setDy(header.getDy());
  header_.setNotes(header.getNotes().c_str());
  header_.setProjection(header.getProjection().c_str());
  header_.setNumberCols(header.getNumberCols());
  header_.setNumberRows(header.getNumberRows());
  header_.setXllcenter(header.getXllcenter());
  header_.setYllcenter(header.getYllcenter());
  const T nd = gv::frame::cellFromDouble<T>(static_cast<double>(header.getNodataValue()));
  header_.setNodataValue(nd);
  inRam_ = true;
  filename_ = source.getFilename();
  gridFileType_ = source.getGridFileType();
  resetStatistics(nd);
  // The new block is first touched by the threads that fill it, a huge page
  // at a time, as a binary read fills its block.
  const std::size_t count = cellCount();
  const unsigned threads = detail::memoryPassThreads(static_cast<std::int64_t>(count * sizeof(T)));
  if (!alloc(threads == 1)) {
    abandon();
    return false;
  }
  constexpr std::size_t kChunkCells = detail::kMemoryPassChunkBytes / sizeof(T);
  const std::size_t chunks = (count + kChunkCells - 1) / kChunkCells;
  std::vector<detail::ReadExtremes<T>> parts(chunks);
  const U* in = from[0];
  T* out = cells_.get();
  gv::platform::runChunks(
      threads, chunks,
      [&](std::size_t c) {
        const std::size_t first = c * kChunkCells;
        const std::size_t end = std::min(count, first + kChunkCells);
        for (std::size_t i = first; i < end; ++i) out[i] = gv::frame::cellFromDouble<T>(static_cast<double>(in[i]));
        parts[c] = detail::ReadExtremes<T>::of(out + first, end - first, nd);
        return true;
      },
      [] { return true; });
  // A fresh grid of no-data filled in reading order ends with these
  // extremes under setValue's rule: the first value other than no-data
  // seeds them, later ones widen them.
  detail::ReadExtremes<T> extremes;
  for (const detail::ReadExtremes<T>& part : parts) extremes.append(part);
  adoptReadExtremes(extremes);
  return true;
}

}  // namespace gv::raster
