// The typed grid's ESRI members: cells moved between a grid and a layer of
// ESRI's grid i/o library, in memory or disk-based through a three-row
// window. The library is reached only through the module's function table;
// each operation checks the functions it needs and records 406 without them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "engine/cell_traits.h"
#include "engine/progress_counter.h"
#include "esri_library.h"
#include "gv/frame/errors.h"
#include "gv/raster/typed_grid.h"

namespace gv::raster {

namespace {

using esri::FunctionTable;
using Row = std::vector<std::uint32_t>;

// Double and float grids live in floating-point layers, long and short grids
// in integer layers.
template <typename T>
constexpr bool kFloatLayer = std::is_floating_point_v<T>;

template <typename T>
constexpr int kLayerCellType = kFloatLayer<T> ? GV_ESRI_CELL_FLOAT : GV_ESRI_CELL_INTEGER;

// The grid's no-data value after a read: the layer's missing value where the
// cell type holds it, -32767 for short grids.
template <typename T>
T nodataAfterRead(float missingFloat) {
  if constexpr (kFloatLayer<T>) {
    return static_cast<T>(missingFloat);
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(-32767);
  } else {
    return static_cast<T>(GV_ESRI_MISSING_INT);
  }
}

template <typename T>
std::uint32_t missingWord(float missingFloat) {
  if constexpr (kFloatLayer<T>) {
    return std::bit_cast<std::uint32_t>(missingFloat);
  } else {
    return std::bit_cast<std::uint32_t>(std::int32_t{GV_ESRI_MISSING_INT});
  }
}

template <typename T>
bool isMissing(std::uint32_t word, float missingFloat) {
  if constexpr (kFloatLayer<T>) {
    return std::bit_cast<float>(word) == missingFloat;
  } else {
    return std::bit_cast<std::int32_t>(word) == GV_ESRI_MISSING_INT;
  }
}

// A layer value as a cell; short grids keep the low 16 bits.
template <typename T>
T cellFromWord(std::uint32_t word) {
  if constexpr (kFloatLayer<T>) {
    return static_cast<T>(std::bit_cast<float>(word));
  } else {
    return static_cast<T>(std::bit_cast<std::int32_t>(word));
  }
}

// A cell as a layer value: no-data becomes the missing value, doubles are
// rounded to the nearest float (beyond the float range: an infinity, where a
// plain conversion would be undefined).
template <typename T>
std::uint32_t wordFromCell(T value, T nodata, float missingFloat) {
  if (detail::isNodata(value, nodata)) return missingWord<T>(missingFloat);
  if constexpr (kFloatLayer<T>) {
    float f;
    if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max()) {
      f = value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    } else {
      f = static_cast<float>(value);
    }
    return std::bit_cast<std::uint32_t>(f);
  } else {
    return std::bit_cast<std::uint32_t>(static_cast<std::int32_t>(value));
  }
}

// Extremes over the values read from a layer, seeded with no-data.
template <typename T>
struct ReadStatistics {
  T nodata;
  T maximum;
  T minimum;
  explicit ReadStatistics(T nd) : nodata(nd), maximum(nd), minimum(nd) {}
  void note(T v) {
    if (detail::isNodata(minimum, nodata) || v < minimum) minimum = v;
    if (detail::isNodata(maximum, nodata) || v > maximum) maximum = v;
  }
};

// An open layer with its access window set to its own box.
struct LayerWindow {
  int handle = -1;
  int cellType = 0;
  double cellSize = 0.0;
  double box[4] = {0, 0, 0, 0};
  long cols = 0;
  long rows = 0;
};

// Opens name, reads its box, checks its cell type and sets the window.
// Returns 0 with the layer open, or the failure's code with it closed.
long openLayerWindow(const FunctionTable& f, const std::string& name, int accessMode, int wantedCellType,
                     LayerWindow& layer) {
  layer.handle = f.CellLayerOpen(name.c_str(), accessMode, GV_ESRI_ROW_IO, &layer.cellType, &layer.cellSize);
  if (layer.handle < 0) {
    layer.handle = -1;
    return frame::kEsriLayerOpenFailed;
  }
  long failure = 0;
  double adjusted[4];
  if (f.BndCellRead(name.c_str(), layer.box) < 0) {
    failure = frame::kEsriReadBoundsFailed;
  } else if (layer.cellType != wantedCellType) {
    failure = frame::kInvalidGridFileType;
  } else if (f.PrivateAccessWindowSet(layer.handle, layer.box, layer.cellSize, adjusted) < 0) {
    failure = frame::kEsriAccessWindowSetFailed;
  } else {
    layer.cols = f.PrivateWindowCols(layer.handle);
    layer.rows = f.PrivateWindowRows(layer.handle);
    if (layer.cols < 1 || layer.rows < 1) failure = frame::kRowsOrColumnsZero;
  }
  if (failure != 0) {
    f.CellLyrClose(layer.handle);
    layer.handle = -1;
  }
  return failure;
}

template <typename T>
bool hasReadFunctions(const FunctionTable& f) {
  return f.CellLayerOpen && f.CellLyrClose && f.BndCellRead && f.PrivateAccessWindowSet && f.PrivateWindowCols &&
         f.PrivateWindowRows && f.GetWindowRow && (!kFloatLayer<T> || f.GetMissingFloat);
}

bool hasWriteFunctions(const FunctionTable& f) {
  return f.CellLyrClose && f.CellLyrExists && f.CellLayerCreate && f.GridDelete && f.PrivateAccessWindowSet &&
         f.GetMissingFloat && f.PutWindowRow;
}

// The layer box of a header: the outer edges of its cells.
template <typename H>
void layerBox(const H& header, double box[4]) {
  const double dx = header.getDx();
  const double dy = header.getDy();
  box[0] = header.getXllcenter() - dx * 0.5;
  box[1] = header.getYllcenter() - dy * 0.5;
  box[2] = header.getXllcenter() + header.getNumberCols() * dx - dx * 0.5;
  box[3] = header.getYllcenter() + header.getNumberRows() * dy - dy * 0.5;
}

// A row buffer of columns + 1 values, or false when it cannot be had.
bool allocateRow(Row& row, long cols, std::uint32_t fill) {
  try {
    row.assign(static_cast<size_t>(std::max(cols, 0L)) + 1, fill);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void deleteIfExists(const FunctionTable& f, const std::string& name) {
  if (f.CellLyrExists(name.c_str())) f.GridDelete(name.c_str());
}

// Writes a whole layer: replaces name by a new layer of the header's size
// whose cells come from cellAt(column, row). Returns 0 or the failure's code.
// The row buffer is allocated before anything is deleted, so running out of
// memory leaves an existing layer alone. (The library has no rename, so a
// layer cannot be written aside and moved over the old one.)
template <typename T, typename H, typename CellAt>
long writeLayer(const FunctionTable& f, const std::string& name, const H& header, CellAt cellAt, ProgressFn cb,
               const bool* stop) {
  const long cols = header.getNumberCols();
  const long rows = header.getNumberRows();
  Row buffer;
  if (!allocateRow(buffer, cols, 0)) return frame::kCouldntAllocateMemory;
  double box[4];
  layerBox(header, box);
  deleteIfExists(f, name);
  const int handle =
      f.CellLayerCreate(name.c_str(), GV_ESRI_WRITE_ONLY, GV_ESRI_ROW_IO, kLayerCellType<T>, header.getDx(), box);
  if (handle < 0) return frame::kEsriLayerCreateFailed;
  double adjusted[4];
  if (f.PrivateAccessWindowSet(handle, box, header.getDx(), adjusted) < 0) {
    f.CellLyrClose(handle);
    deleteIfExists(f, name);
    return frame::kEsriAccessWindowSetFailed;
  }
  float missingFloat = 0.0f;
  f.GetMissingFloat(&missingFloat);
  const T nodata = header.getNodataValue();
  buffer[static_cast<size_t>(std::max(cols, 0L))] = missingWord<T>(missingFloat);
  detail::ProgressCounter progress(cb, "Writing Esri Grid", rows, stop);
  for (long r = 0; r < rows; ++r) {
    for (long c = 0; c < cols; ++c) buffer[c] = wordFromCell<T>(cellAt(c, r), nodata, missingFloat);
    // A negative result is a row the library could not write: a layer with
    // holes is no copy, so it goes.
    if (f.PutWindowRow(handle, static_cast<int>(r), buffer.data()) < 0) {
      f.CellLyrClose(handle);
      deleteIfExists(f, name);
      return frame::kCouldntCreateFile;
    }
    if (!progress.reached(r)) {  // the grid was closed by a callback
      f.CellLyrClose(handle);
      deleteIfExists(f, name);
      return frame::kCouldntCreateFile;
    }
  }
  f.CellLyrClose(handle);
  return 0;
}

// Two names of one layer directory: trailing separators do not count.
bool sameLayer(const std::string& a, const std::string& b) {
  const auto trimmed = [](std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
  };
  const std::string x = trimmed(a);
  const std::string y = trimmed(b);
  if (x == y) return true;
  std::error_code ec;
  return std::filesystem::equivalent(x, y, ec);
}

// The header of a grid read from a layer: the box's lower-left corner moved
// to the centre of its cell, square cells, the layer's size.
template <typename H, typename T>
void headerFromLayer(H& header, const LayerWindow& layer, T nodata) {
  header.setXllcenter(layer.box[0] + layer.cellSize * 0.5);
  header.setYllcenter(layer.box[1] + layer.cellSize * 0.5);
  header.setDx(layer.cellSize);
  header.setDy(layer.cellSize);
  header.setNodataValue(nodata);
  header.setNumberCols(layer.cols);
  header.setNumberRows(layer.rows);
}

// Opens a layer for a grid of cell type T to read (accessMode read-only or
// read-write), fills the grid's header from it and gives its floating
// missing value. 0, or the code to record.
template <typename T, typename H>
long openLayerForReading(const FunctionTable& f, const std::string& name, int accessMode, H& header,
                         LayerWindow& layer, float& missingFloat) {
  if (!hasReadFunctions<T>(f)) return frame::kEsriDllNotInitialized;
  if (const long failure = openLayerWindow(f, name, accessMode, kLayerCellType<T>, layer)) return failure;
  missingFloat = 0.0f;
  if constexpr (kFloatLayer<T>) f.GetMissingFloat(&missingFloat);
  headerFromLayer(header, layer, nodataAfterRead<T>(missingFloat));
  return 0;
}

}  // namespace

template <typename T, typename H>
bool typed_grid<T, H>::esriReadDiskToMemory(ProgressFn cb) {
  const FunctionTable& f = esri::functions();
  LayerWindow layer;
  if (const long failure = openLayerForReading<T>(f, filename_, GV_ESRI_READ_ONLY, header_, layer, esriMissingFloat_)) {
    recordError(failure);
    return false;
  }
  const float missingFloat = esriMissingFloat_;
  const T nodata = header_.getNodataValue();

  Row buffer;
  if (!alloc()) {
    f.CellLyrClose(layer.handle);
    return false;
  }
  if (!allocateRow(buffer, layer.cols, 0)) {
    f.CellLyrClose(layer.handle);
    dealloc();
    recordError(frame::kCouldntAllocateMemory);
    return false;
  }
  const std::uint32_t missing = missingWord<T>(missingFloat);
  ReadStatistics<T> stats(nodata);
  detail::ProgressCounter progress(cb, "Reading Esri Grid", layer.rows, &closeRequested_);
  for (long r = 0; r < layer.rows; ++r) {
    // A row the library fails to deliver reads as missing, never as the
    // previous row's values.
    std::fill(buffer.begin(), buffer.end(), missing);
    f.GetWindowRow(layer.handle, static_cast<int>(r), buffer.data());
    T* cells = rows_[r];
    for (long c = 0; c < layer.cols; ++c) {
      if (isMissing<T>(buffer[c], missingFloat)) {
        cells[c] = nodata;
      } else {
        cells[c] = cellFromWord<T>(buffer[c]);
        stats.note(cells[c]);
      }
    }
    if (!progress.reached(r)) {
      f.CellLyrClose(layer.handle);
      dealloc();
      return false;
    }
  }
  f.CellLyrClose(layer.handle);
  cachedMaximum_ = stats.maximum;
  cachedMinimum_ = stats.minimum;
  maximumStale_ = minimumStale_ = false;
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::esriReadDiskToDisk() {
  const FunctionTable& f = esri::functions();
  // A layer is only ever open while the library is ready, so closing comes
  // before the check of the functions without changing anything for a
  // missing installation.
  esriCloseLayer();
  LayerWindow layer;
  if (const long failure = openLayerForReading<T>(f, filename_, GV_ESRI_READ_WRITE, header_, layer, esriMissingFloat_)) {
    recordError(failure);
    return false;
  }
  const float missingFloat = esriMissingFloat_;
  const T nodata = header_.getNodataValue();

  const std::uint32_t missing = missingWord<T>(missingFloat);
  if (!allocateRow(esriPreviousRow_, layer.cols, missing) || !allocateRow(esriCurrentRow_, layer.cols, missing) ||
      !allocateRow(esriNextRow_, layer.cols, missing)) {
    f.CellLyrClose(layer.handle);
    esriCloseLayer();
    recordError(frame::kCouldntAllocateMemory);
    return false;
  }
  esriLayerHandle_ = layer.handle;

  ReadStatistics<T> stats(nodata);
  for (long r = 0; r < layer.rows; ++r) {
    std::fill(esriCurrentRow_.begin(), esriCurrentRow_.end(), missing);
    f.GetWindowRow(layer.handle, static_cast<int>(r), esriCurrentRow_.data());
    for (long c = 0; c < layer.cols; ++c) {
      if (!isMissing<T>(esriCurrentRow_[c], missingFloat)) stats.note(cellFromWord<T>(esriCurrentRow_[c]));
    }
  }
  cachedMaximum_ = stats.maximum;
  cachedMinimum_ = stats.minimum;
  maximumStale_ = minimumStale_ = false;
  esriCenterRow_ = -1;
  esriBufferRows(0);
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::esriWriteMemoryToDisk(ProgressFn cb) {
  const FunctionTable& f = esri::functions();
  if (!hasWriteFunctions(f)) {
    recordError(frame::kEsriDllNotInitialized);
    return false;
  }
  T* const* rows = rows_.get();
  const auto cellAt = [rows](long c, long r) { return rows[r][c]; };
  if (const long failure = writeLayer<T>(f, filename_, header_, cellAt, cb, &closeRequested_)) {
    recordError(failure);
    return false;
  }
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::esriWriteDiskToDisk() {
  return true;
}

template <typename T, typename H>
bool typed_grid<T, H>::esriInitializeDisk(T initialValue) {
  const FunctionTable& f = esri::functions();
  if (!(f.CellLyrExists && f.CellLyrClose && f.GridDelete && f.CellLayerCreate && f.PrivateAccessWindowSet &&
        f.PutWindowRow && f.GetMissingFloat)) {
    recordError(frame::kEsriDllNotInitialized);
    return false;
  }
  const std::string& name = filename_;
  double box[4];
  layerBox(header_, box);
  if (f.CellLyrExists(name.c_str()) && !f.GridDelete(name.c_str())) {
    recordError(frame::kEsriDeleteLayerFailed);
    return false;
  }
  const int handle = f.CellLayerCreate(name.c_str(), GV_ESRI_WRITE_ONLY, GV_ESRI_ROW_IO, kLayerCellType<T>,
                                       header_.getDx(), box);
  if (handle < 0) {
    recordError(frame::kEsriLayerCreateFailed);
    return false;
  }
  float missingFloat = 0.0f;
  f.GetMissingFloat(&missingFloat);
  esriMissingFloat_ = missingFloat;
  double adjusted[4];
  long failure = 0;
  Row buffer;
  if (f.PrivateAccessWindowSet(handle, box, header_.getDx(), adjusted) < 0) {
    failure = frame::kEsriAccessWindowSetFailed;
  } else if (!allocateRow(buffer, header_.getNumberCols(),
                          wordFromCell<T>(initialValue, header_.getNodataValue(), missingFloat))) {
    failure = frame::kCouldntAllocateMemory;
  }
  if (failure != 0) {
    f.CellLyrClose(handle);
    deleteIfExists(f, name);
    recordError(failure);
    return false;
  }
  for (long r = 0; r < header_.getNumberRows(); ++r) {
    if (f.PutWindowRow(handle, static_cast<int>(r), buffer.data()) < 0) {
      f.CellLyrClose(handle);
      deleteIfExists(f, name);
      recordError(frame::kCouldntCreateFile);
      return false;
    }
  }
  f.CellLyrClose(handle);
  if (!esriReadDiskToDisk()) {
    // The layer this call created does not outlive its failure.
    esriCloseLayer();
    deleteIfExists(f, name);
    return false;
  }
  return true;
}

template <typename T, typename H>
T typed_grid<T, H>::esriGetValueDisk(int column, int row) {
  const T nodata = header_.getNodataValue();
  if (esriLayerHandle_ < 0 || !inGrid(column, row)) return nodata;
  if (esriCenterRow_ < 0 || row < esriCenterRow_ - 1 || row > esriCenterRow_ + 1) esriBufferRows(row);
  const Row& buffered =
      row == esriCenterRow_ ? esriCurrentRow_ : row < esriCenterRow_ ? esriPreviousRow_ : esriNextRow_;
  if (static_cast<size_t>(column) >= buffered.size()) return nodata;
  const std::uint32_t word = buffered[column];
  return isMissing<T>(word, esriMissingFloat_) ? nodata : cellFromWord<T>(word);
}

template <typename T, typename H>
void typed_grid<T, H>::esriSetValueDisk(int column, int row, T value) {
  const FunctionTable& f = esri::functions();
  if (!f.PutWindowRow || esriLayerHandle_ < 0 || !inGrid(column, row)) return;
  esriGetValueDisk(column, row);  // brings the row into the window
  Row& buffered = row == esriCenterRow_ ? esriCurrentRow_ : row < esriCenterRow_ ? esriPreviousRow_ : esriNextRow_;
  if (static_cast<size_t>(column) >= buffered.size()) return;
  const std::uint32_t old = buffered[column];
  buffered[column] = wordFromCell<T>(value, header_.getNodataValue(), esriMissingFloat_);
  // A row the library refused stays as the layer holds it, and the failure
  // is recorded rather than lost.
  if (f.PutWindowRow(static_cast<int>(esriLayerHandle_), row, buffered.data()) < 0) {
    buffered[column] = old;
    recordError(frame::kCouldntCreateFile);
  }
}

template <typename T, typename H>
void typed_grid<T, H>::esriClearDisk(T value) {
  const FunctionTable& f = esri::functions();
  if (!f.PutWindowRow || esriLayerHandle_ < 0) return;
  Row buffer;
  if (!allocateRow(buffer, header_.getNumberCols(),
                   wordFromCell<T>(value, header_.getNodataValue(), esriMissingFloat_))) {
    recordError(frame::kCouldntAllocateMemory);
    return;
  }
  for (long r = 0; r < header_.getNumberRows(); ++r) {
    if (f.PutWindowRow(static_cast<int>(esriLayerHandle_), static_cast<int>(r), buffer.data()) < 0) {
      recordError(frame::kCouldntCreateFile);
      break;
    }
  }
  esriBufferRows(0);
}

template <typename T, typename H>
void typed_grid<T, H>::esriBufferRows(long row) {
  const FunctionTable& f = esri::functions();
  const std::uint32_t missing = missingWord<T>(esriMissingFloat_);
  const long cols = header_.getNumberCols();
  const long rows = header_.getNumberRows();
  const auto load = [&](long r, Row& buffer) {
    std::fill(buffer.begin(), buffer.end(), missing);
    // The library writes up to columns + 1 values; a smaller buffer is never handed over.
    const bool fits = buffer.size() >= static_cast<size_t>(std::max(cols, 0L)) + 1;
    if (f.GetWindowRow && esriLayerHandle_ >= 0 && r >= 0 && r < rows && fits) {
      f.GetWindowRow(static_cast<int>(esriLayerHandle_), static_cast<int>(r), buffer.data());
    }
  };
  load(row - 1, esriPreviousRow_);
  load(row, esriCurrentRow_);
  load(row + 1, esriNextRow_);
  esriCenterRow_ = row;
}

template <typename T, typename H>
bool typed_grid<T, H>::esriSaveAs(const char* filename, ProgressFn cb) {
  const FunctionTable& f = esri::functions();
  if (!hasWriteFunctions(f)) {
    recordError(frame::kEsriDllNotInitialized);
    return false;
  }
  const std::string target = filename ? filename : "";
  // Saving a disk-based ESRI grid onto its own layer would delete the layer
  // it is about to read; its writes are already there.
  if (gridFileType_ == ESRI_GRID && esriLayerHandle_ >= 0 && sameLayer(target, filename_)) {
    return esriWriteDiskToDisk();
  }
  const auto cellAt = [this](long c, long r) { return getValue(static_cast<int>(c), static_cast<int>(r)); };
  if (const long failure = writeLayer<T>(f, target, header_, cellAt, cb, &closeRequested_)) {
    recordError(failure);
    return false;
  }
  closeNow();
  return openNow(target.c_str(), false, ESRI_GRID, cb);
}

template <typename T, typename H>
void typed_grid<T, H>::esriCloseLayer() {
  if (esriLayerHandle_ >= 0) {
    const FunctionTable& f = esri::functions();
    if (f.CellLyrClose) f.CellLyrClose(static_cast<int>(esriLayerHandle_));
  }
  esriLayerHandle_ = -1;
  Row().swap(esriPreviousRow_);
  Row().swap(esriCurrentRow_);
  Row().swap(esriNextRow_);
  esriCenterRow_ = -1;
}

#define GV_ESRI_INSTANTIATE(T, H)                                      \
  template bool typed_grid<T, H>::esriReadDiskToMemory(ProgressFn);    \
  template bool typed_grid<T, H>::esriReadDiskToDisk();                \
  template bool typed_grid<T, H>::esriWriteMemoryToDisk(ProgressFn);   \
  template bool typed_grid<T, H>::esriWriteDiskToDisk();               \
  template bool typed_grid<T, H>::esriInitializeDisk(T);               \
  template T typed_grid<T, H>::esriGetValueDisk(int, int);             \
  template void typed_grid<T, H>::esriSetValueDisk(int, int, T);       \
  template void typed_grid<T, H>::esriClearDisk(T);                    \
  template void typed_grid<T, H>::esriBufferRows(long);                \
  template bool typed_grid<T, H>::esriSaveAs(const char*, ProgressFn); \
  template void typed_grid<T, H>::esriCloseLayer();

GV_ESRI_INSTANTIATE(double, dHeader)
GV_ESRI_INSTANTIATE(float, fHeader)
GV_ESRI_INSTANTIATE(std::int32_t, lHeader)
GV_ESRI_INSTANTIATE(std::int16_t, sHeader)

#undef GV_ESRI_INSTANTIATE

}  // namespace gv::raster
