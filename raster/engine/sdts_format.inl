// SDTS DEM transfers, read only and only into memory: the header from the
// descriptive modules, the cells from the cell module (sdts_transfer.h),
// then every void cell filled with the mean of its valid neighbours.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "gv/frame/errors.h"
#include "gv/frame/number_rules.h"
#include "gv/raster/typed_grid.h"
#include "gv/frame/progress.h"
#include "read_extremes.h"
#include "sdts_transfer.h"

namespace gv::raster {

namespace detail {
// Void cells carry this value between decoding and filling.
constexpr double kSdtsVoid = -255.0;
}  // namespace detail

template <typename T, typename H>
bool typed_grid<T, H>::sdtsReadDiskToMemory(ProgressFn cb) {
  detail::SdtsTransfer transfer(filename_);
  detail::SdtsHeader sdts;
  if (!transfer.read_sdts_header(sdts)) {
    recordError(gv::frame::kSdtsBadFileHeader);
    return false;
  }
  // Only what the transfer gives changes; the header's texts stay.
  header_.setNumberCols(sdts.columns);
  header_.setNumberRows(sdts.rows);
  header_.setDx(std::trunc(sdts.xResolution));
  header_.setDy(std::trunc(sdts.yResolution));
  header_.setXllcenter(sdts.xllCenter);
  header_.setYllcenter(sdts.yllCenter);
  header_.setNodataValue(gv::frame::cellFromDouble<T>(static_cast<double>(sdts.nodata)));
  if (!alloc()) return false;
  const T nodata = header_.getNodataValue();
  const long rows = sdts.rows, cols = sdts.columns;
  std::fill(cells_.get(), cells_.get() + cellCount(), nodata);

  // Progress counts cells in file order, reported for stored elevations.
  const std::int64_t total = static_cast<std::int64_t>(rows) * cols;
  gv::frame::ProgressTracker tracker(
      cb ? gv::frame::ProgressTracker::Sink([cb](int p) { cb(p, "Reading SDTS Grid"); })
         : gv::frame::ProgressTracker::Sink());
  std::int64_t nextReport = cb ? (total + 99) / 100 : INT64_MAX;
  T** cells = rows_.get();
  const bool decoded = transfer.cells_out(
      sdts,
      [&](long c, long r, detail::SdtsCell, double value) {
        cells[r][c] = gv::frame::cellFromDouble<T>(value);
      },
      [&](std::int64_t handled) {
        if (handled < nextReport) return true;
        tracker.update(handled, total);
        const __int128 next = static_cast<__int128>(tracker.last() + 1) * total;
        nextReport = tracker.last() >= 100 ? INT64_MAX : static_cast<std::int64_t>((next + 99) / 100);
        // The client's callback may have closed this grid: stop here.
        return !closeRequested_;
      });
  if (closeRequested_) {
    dealloc();
    return false;
  }
  // A cell module that cannot be opened again keeps the no-data cells, as a
  // module that ends early does.
  (void)decoded;

  // Voids, in reading order: a filled cell counts as a valid neighbour of
  // the cells after it. Outside the grid is no-data; nothing is recorded
  // for it, so a successful open leaves no code behind.
  const T voidCell = gv::frame::cellFromDouble<T>(detail::kSdtsVoid);
  constexpr int kNeighbours[8][2] = {{0, 1},  {-1, 1}, {-1, 0}, {-1, -1},
                                            {0, -1}, {1, -1}, {1, 0},  {1, 1}};
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < cols; ++c) {
      if (cells[r][c] != voidCell) continue;
      double sum = 0;
      int valid = 0;
      for (const auto& d : kNeighbours) {
        const long nc = c + d[0], nr = r + d[1];
        if (nc < 0 || nr < 0 || nc >= cols || nr >= rows) continue;
        const T v = cells[nr][nc];
        if (v == nodata || v == voidCell) continue;
        sum += static_cast<double>(v);
        ++valid;
      }
      cells[r][c] = valid > 0 ? gv::frame::cellFromDouble<T>(sum / valid) : nodata;
    }
  }

  resetStatistics(nodata);
  detail::ReadExtremes<T> extremes;
  for (long r = 0; r < rows; ++r) extremes.append(detail::ReadExtremes<T>::of(cells[r], static_cast<std::size_t>(cols), nodata));
  adoptReadExtremes(extremes);
  return true;
}

}  // namespace gv::raster
