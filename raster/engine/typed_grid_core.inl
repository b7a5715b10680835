// The typed grid engine: lifecycle, cell access, statistics, coordinates and
// the dispatch to the grid file formats. Included by typed_grid_instances.cpp
// only, which instantiates the four cell types.
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <exception>
#include <new>

#include "gv/frame/errors.h"
#include "gv/platform/large_memory.h"
#include "gv/raster/esri_use.h"
#include "gv/raster/grid_files.h"
#include "memory_pass.h"
#include "gv/raster/typed_grid.h"
#include "read_extremes.h"

namespace gv::raster {

namespace detail {
// A double converted to long without undefined behaviour: values beyond the
// range of long saturate, NaN gives LONG_MIN (a cell of no grid).
inline long saturatedLong(double v) {
  if (!(v >= static_cast<double>(LONG_MIN))) return LONG_MIN;
  if (v >= static_cast<double>(LONG_MAX)) return LONG_MAX;
  return static_cast<long>(v);
}
}  // namespace detail

template <typename T, typename H>
typed_grid<T, H>::typed_grid()
    : cachedMaximum_(header_.getNodataValue()), cachedMinimum_(header_.getNodataValue()) {
  esriRegisterUse();
}

template <typename T, typename H>
typed_grid<T, H>::~typed_grid() {
  close();
  esriReleaseUse();
}

// ---------------------------------------------------------------- lifecycle

template <typename T, typename H>
bool typed_grid<T, H>::holdsContent() const {
  return cells_ != nullptr || binaryFile_ >= 0 || esriLayerHandle_ >= 0;
}

template <typename T, typename H>
bool typed_grid<T, H>::finishOperation(bool ok, bool keepsResult) {
  --busy_;
  if (busy_ > 0 || !closeRequested_) return ok;
  closeRequested_ = false;
  closeNow();
  return keepsResult && ok;
}

// A grid busy with an operation (called back from inside it) takes no other:
// its cells and files are in use.
template <typename T, typename H>
bool typed_grid<T, H>::open(const char* filename, bool inRam, GRID_TYPE type, ProgressFn cb) {
  if (busy_ > 0) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  ++busy_;
  return finishOperation(openNow(filename, inRam, type, cb));
}

template <typename T, typename H>
bool typed_grid<T, H>::initialize(const char* filename, H header, T initialValue, bool inRam, GRID_TYPE type) {
  if (busy_ > 0) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  ++busy_;
  return finishOperation(initializeNow(filename, header, initialValue, inRam, type));
}

template <typename T, typename H>
bool typed_grid<T, H>::save(const char* filename, GRID_TYPE type, ProgressFn cb) {
  if (busy_ > 0) {
    recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  ++busy_;
  // A save that finished before the close was asked for stays done.
  return finishOperation(saveNow(filename, type, cb), /*keepsResult=*/true);
}

template <typename T, typename H>
bool typed_grid<T, H>::close() {
  if (busy_ > 0) {
    closeRequested_ = true;
    return true;
  }
  return closeNow();
}

template <typename T, typename H>
bool typed_grid<T, H>::openNow(const char* filename, bool inRam, GRID_TYPE type, ProgressFn cb) {
  if (holdsContent()) closeNow();
  inRam_ = inRam;
  if (filename == nullptr || filename[0] == '\0') {
    recordError(gv::frame::kInvalidFilename);
    // A disk-based grid keeps its dimensions through close(): without this
    // the grid would claim cells it does not hold.
    abandon();
    return false;
  }
  filename_ = filename;
  gridFileType_ = type == USE_EXTENSION ? getGridType(filename) : type;
  bool ok = false;
  try {
    ok = inRam_ ? readDiskToMemory(cb) : readDiskToDisk(cb);
  } catch (const std::exception&) {
    recordError(gv::frame::kCouldntAllocateMemory);
    ok = false;
  }
  if (!ok) abandon();
  return ok;
}

template <typename T, typename H>
bool typed_grid<T, H>::initializeNow(const char* filename, const H& header, T initialValue, bool inRam,
                                     GRID_TYPE type) {
  closeNow();
  inRam_ = inRam;
  filename_ = filename != nullptr ? filename : "";
  header_ = header;
  gridFileType_ = type == USE_EXTENSION ? getGridType(filename) : type;
  if (header_.getNumberRows() <= 0 || header_.getNumberCols() <= 0) {
    recordError(gv::frame::kRowsOrColumnsZero);
    abandon();
    return false;
  }
  bool ok = false;
  try {
    if (inRam_) {
      ok = alloc();
      if (ok) {
        detail::fillCells(cells_.get(), static_cast<std::size_t>(cellCount()), initialValue);
        resetStatistics(initialValue);
      }
    } else if (gridFileType_ == BINARY_GRID) {
      ok = binaryInitializeDisk(initialValue);
    } else if (gridFileType_ == ESRI_GRID) {
      ensureEsriSeparator();
      ok = esriInitializeDisk(initialValue);
    } else {
      recordError(gv::frame::kInvalidGridFileType);
    }
  } catch (const std::exception&) {
    recordError(gv::frame::kCouldntAllocateMemory);
    ok = false;
  }
  if (!ok) abandon();
  return ok;
}

template <typename T, typename H>
bool typed_grid<T, H>::closeNow() {
  if (inRam_) {
    dealloc();
    return true;
  }
  if (!holdsContent()) return true;
  // The header keeps its values: only the disk state goes.
  const bool flushed = writeDiskToDisk();
  binaryCloseFile();
  if (esriLayerHandle_ >= 0 || !esriCurrentRow_.empty()) esriCloseLayer();
  return flushed;
}

template <typename T, typename H>
void typed_grid<T, H>::abandon() {
  binaryCloseFile();
  if (esriLayerHandle_ >= 0 || !esriCurrentRow_.empty()) esriCloseLayer();
  dealloc();
}

template <typename T, typename H>
bool typed_grid<T, H>::saveNow(const char* filename, GRID_TYPE type, ProgressFn cb) {
  const bool named = filename != nullptr && filename[0] != '\0';
  try {
    if (inRam_) {
      if (named) filename_ = filename;
      gridFileType_ = type == USE_EXTENSION ? getGridType(filename_.c_str()) : type;
      if (gridFileType_ == ESRI_GRID) ensureEsriSeparator();
      return writeMemoryToDisk(cb);
    }
    if (!named) return writeDiskToDisk();
    const GRID_TYPE target = type == USE_EXTENSION ? getGridType(filename) : type;
    if (gridFileType_ == ESRI_GRID) ensureEsriSeparator();
    switch (target) {
      case ASCII_GRID:
        return asciiSaveAs(filename, cb);
      case BINARY_GRID:
        return binarySaveAs(filename, cb);
      case ESRI_GRID:
        return esriSaveAs(filename, cb);
      default:
        recordError(gv::frame::kInvalidGridFileType);
        return false;
    }
  } catch (const std::exception&) {
    recordError(gv::frame::kCouldntAllocateMemory);
    return false;
  }
}

template <typename T, typename H>
void typed_grid<T, H>::ensureEsriSeparator() {
  // Linux names directories with '/', so that is the separator appended; a
  // name already ending in either separator is left alone.
  // An empty name stays empty (it names no grid; "/" would name the root).
  if (!filename_.empty() && filename_.back() != '/' && filename_.back() != '\\') {
    filename_.push_back('/');
  }
}

// ---------------------------------------------------------------- dispatch

template <typename T, typename H>
bool typed_grid<T, H>::readDiskToMemory(ProgressFn cb) {
  switch (gridFileType_) {
    case ASCII_GRID:
      return asciiReadDiskToMemory(cb);
    case BINARY_GRID:
      return binaryReadDiskToMemory(cb);
    case ESRI_GRID:
      return esriReadDiskToMemory(cb);
    case SDTS_GRID:
      return sdtsReadDiskToMemory(cb);
    default:
      recordError(gv::frame::kInvalidGridFileType);
      return false;
  }
}

template <typename T, typename H>
bool typed_grid<T, H>::readDiskToDisk(ProgressFn cb) {
  switch (gridFileType_) {
    case ASCII_GRID:
      return asciiReadDiskToDisk(cb);
    case BINARY_GRID:
      return binaryReadDiskToDisk();
    case ESRI_GRID:
      return esriReadDiskToDisk();
    default:
      recordError(gv::frame::kInvalidGridFileType);
      return false;
  }
}

template <typename T, typename H>
bool typed_grid<T, H>::writeMemoryToDisk(ProgressFn cb) {
  switch (gridFileType_) {
    case ASCII_GRID:
      return asciiWriteMemoryToDisk(cb);
    case BINARY_GRID:
      return binaryWriteMemoryToDisk(cb);
    case ESRI_GRID:
      return esriWriteMemoryToDisk(cb);
    default:
      recordError(gv::frame::kInvalidGridFileType);
      return false;
  }
}

template <typename T, typename H>
bool typed_grid<T, H>::writeDiskToDisk() {
  switch (gridFileType_) {
    case ASCII_GRID:
      return asciiWriteDiskToDisk();
    case BINARY_GRID:
      return binaryWriteDiskToDisk();
    case ESRI_GRID:
      return esriWriteDiskToDisk();
    default:
      recordError(gv::frame::kInvalidGridFileType);
      return false;
  }
}

template <typename T, typename H>
T typed_grid<T, H>::getValueDisk(int column, int row) {
  if (gridFileType_ == BINARY_GRID) return binaryGetValueDisk(column, row);
  if (gridFileType_ == ESRI_GRID) return esriGetValueDisk(column, row);
  return header_.getNodataValue();
}

template <typename T, typename H>
void typed_grid<T, H>::setValueDisk(int column, int row, T value) {
  if (gridFileType_ == BINARY_GRID) {
    binarySetValueDisk(column, row, value);
  } else if (gridFileType_ == ESRI_GRID) {
    esriSetValueDisk(column, row, value);
  }
}

template <typename T, typename H>
void typed_grid<T, H>::clearDisk(T value) {
  if (gridFileType_ == BINARY_GRID) {
    binaryClearDisk(value);
  } else if (gridFileType_ == ESRI_GRID) {
    esriClearDisk(value);
  }
}

// ---------------------------------------------------------------- cell store

template <typename T, typename H>
std::size_t typed_grid<T, H>::cellCount() const {
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  if (rows <= 0 || cols <= 0) return 0;
  return static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
}

template <typename T, typename H>
bool typed_grid<T, H>::alloc(bool prefault) {
  cells_.reset();
  rows_.reset();
  const long rows = header_.getNumberRows();
  const long cols = header_.getNumberCols();
  if (!inRam_ || rows <= 0 || cols <= 0) return true;
  // Cells are addressed with int indices.
  if (rows > INT_MAX || cols > INT_MAX ||
      static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) >
          std::numeric_limits<std::size_t>::max() / sizeof(T)) {
    recordError(gv::frame::kCouldntAllocateMemory);
    return false;
  }
  const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
  try {
    void* block = gv::platform::allocateLarge(count * sizeof(T), prefault);
    if (!block) throw std::bad_alloc();
    cells_ = std::unique_ptr<T[], detail::CellBlockRelease>(static_cast<T*>(block),
                                                             detail::CellBlockRelease{count * sizeof(T)});
    rows_ = std::make_unique_for_overwrite<T*[]>(static_cast<std::size_t>(rows));
  } catch (const std::exception&) {
    cells_.reset();
    rows_.reset();
    recordError(gv::frame::kCouldntAllocateMemory);
    return false;
  }
  for (long r = 0; r < rows; ++r) rows_[r] = cells_.get() + static_cast<std::size_t>(r) * cols;
  return true;
}

template <typename T, typename H>
void typed_grid<T, H>::dealloc() {
  cells_.reset();
  rows_.reset();
  header_.setNumberCols(0);
  header_.setNumberRows(0);
  resetStatistics(header_.getNodataValue());
}

template <typename T, typename H>
bool typed_grid<T, H>::inGrid(long column, long row) const {
  return column >= 0 && row >= 0 && column < header_.getNumberCols() &&
         row < header_.getNumberRows();
}

// ---------------------------------------------------------------- cells

template <typename T, typename H>
T typed_grid<T, H>::getValue(int column, int row) {
  if (!inGrid(column, row)) {
    recordError(gv::frame::kIndexOutOfBounds);
    return header_.getNodataValue();
  }
  return inRam_ ? rows_[row][column] : getValueDisk(column, row);
}

template <typename T, typename H>
T typed_grid<T, H>::operator()(int column, int row) {
  if (!inGrid(column, row)) return header_.getNodataValue();
  return inRam_ ? rows_[row][column] : getValueDisk(column, row);
}

template <typename T, typename H>
void typed_grid<T, H>::setValue(int column, int row, T value) {
  if (!inGrid(column, row)) {
    recordError(gv::frame::kIndexOutOfBounds);
    return;
  }
  const T nd = header_.getNodataValue();
  const T old = getValue(column, row);
  if (detail::isNodata(cachedMaximum_, nd) || (value > cachedMaximum_ && !detail::isNodata(value, nd))) {
    cachedMaximum_ = value;
  } else if (old == cachedMaximum_) {
    maximumStale_ = true;
  }
  if (detail::isNodata(cachedMinimum_, nd) || (value < cachedMinimum_ && !detail::isNodata(value, nd))) {
    cachedMinimum_ = value;
  } else if (old == cachedMinimum_) {
    minimumStale_ = true;
  }
  if (inRam_) {
    rows_[row][column] = value;
  } else {
    setValueDisk(column, row, value);
  }
}

template <typename T, typename H>
void typed_grid<T, H>::setHeader(H h) {
  header_.setDx(h.getDx());
  header_.setDy(h.getDy());
  header_.setNodataValue(h.getNodataValue());
  header_.setNotes(h.getNotes().c_str());
  header_.setProjection(h.getProjection().c_str());
  header_.setXllcenter(h.getXllcenter());
  header_.setYllcenter(h.getYllcenter());
}

template <typename T, typename H>
void typed_grid<T, H>::clear(T value) {
  if (inRam_) {
    if (cells_) detail::fillCells(cells_.get(), static_cast<std::size_t>(cellCount()), value);
  } else {
    clearDisk(value);
  }
  resetStatistics(value);
}

// ---------------------------------------------------------------- statistics

template <typename T, typename H>
void typed_grid<T, H>::resetStatistics(T value) {
  cachedMaximum_ = value;
  cachedMinimum_ = value;
  maximumStale_ = false;
  minimumStale_ = false;
}

template <typename T, typename H>
void typed_grid<T, H>::noteReadValue(T value) {
  const T nd = header_.getNodataValue();
  if (detail::isNodata(cachedMinimum_, nd)) {
    cachedMinimum_ = value;
    cachedMaximum_ = value;
  } else if (!detail::isNodata(value, nd)) {
    if (value < cachedMinimum_) {
      cachedMinimum_ = value;
    } else if (value > cachedMaximum_) {
      cachedMaximum_ = value;
    }
  }
}

template <typename T, typename H>
void typed_grid<T, H>::adoptReadExtremes(const detail::ReadExtremes<T>& extremes) {
  if (!extremes.seeded) return;
  cachedMinimum_ = extremes.minimum;
  cachedMaximum_ = extremes.maximum;
}

template <typename T, typename H>
T typed_grid<T, H>::maximum() {
  if (!maximumStale_) return cachedMaximum_;
  const T nd = header_.getNodataValue();
  T running = nd;
  const auto visit = [&](T v) {
    if (detail::isNodata(running, nd) || (v > running && !detail::isNodata(v, nd))) running = v;
  };
  if (inRam_) {
    std::for_each(cells_.get(), cells_.get() + cellCount(), visit);
  } else {
    const long rows = header_.getNumberRows();
    const long cols = header_.getNumberCols();
    for (long r = 0; r < rows; ++r) {
      for (long c = 0; c < cols; ++c) visit(getValueDisk(static_cast<int>(c), static_cast<int>(r)));
    }
  }
  cachedMaximum_ = running;
  maximumStale_ = false;
  return running;
}

template <typename T, typename H>
T typed_grid<T, H>::minimum() {
  if (!minimumStale_) return cachedMinimum_;
  const T nd = header_.getNodataValue();
  T running = nd;
  const auto visit = [&](T v) {
    if (detail::isNodata(running, nd) || (v < running && !detail::isNodata(v, nd))) running = v;
  };
  if (inRam_) {
    std::for_each(cells_.get(), cells_.get() + cellCount(), visit);
  } else {
    const long rows = header_.getNumberRows();
    const long cols = header_.getNumberCols();
    for (long r = 0; r < rows; ++r) {
      for (long c = 0; c < cols; ++c) visit(getValueDisk(static_cast<int>(c), static_cast<int>(r)));
    }
  }
  cachedMinimum_ = running;
  minimumStale_ = false;
  return running;
}

// ---------------------------------------------------------------- coordinates

template <typename T, typename H>
GRID_TYPE typed_grid<T, H>::getGridType(const char* name) {
  return gridTypeFromName(name);
}

template <typename T, typename H>
double typed_grid<T, H>::round(double x) {
  const double c = std::ceil(x);
  return c - x > 0.5 ? std::floor(x) : c;
}

template <typename T, typename H>
void typed_grid<T, H>::ProjToCell(double x, double y, long& column, long& row) const {
  const double dx = header_.getDx();
  const double dy = header_.getDy();
  if (dx == 0.0 || dy == 0.0) return;
  column = detail::saturatedLong(round((x - header_.getXllcenter()) / dx));
  row = detail::saturatedLong(static_cast<double>(header_.getNumberRows()) -
                              round((y - header_.getYllcenter()) / dy) - 1.0);
}

template <typename T, typename H>
void typed_grid<T, H>::CellToProj(long column, long row, double& x, double& y) const {
  x = header_.getXllcenter() + header_.getDx() * static_cast<double>(column);
  y = header_.getYllcenter() + header_.getDy() * (static_cast<double>(header_.getNumberRows()) -
                                                  static_cast<double>(row) - 1.0);
}

template <typename T, typename H>
long typed_grid<T, H>::LastErrorCode() {
  const long code = lastError_;
  lastError_ = 0;
  return code;
}

}  // namespace gv::raster
