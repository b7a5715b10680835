// The typed grid engine: one raster grid with cells of one fixed type, held
// in memory (all cells in row arrays) or disk-based (cells stay in the file,
// a three-row window is cached and cell writes go straight to the file).
//
// dGrid, fGrid, lGrid and sGrid are the four instantiations of typed_grid;
// they are explicitly instantiated inside libgvraster and exported from it.
//
// Conventions of every member:
//   - operations that can fail return bool and leave a code of the system's
//     error table; LastErrorCode() returns it and resets it to 0. A success
//     never clears an earlier code.
//   - cells are addressed (column, row); row 0 is the top (northern) row and
//     the lower-left cell is (0, rows - 1).
//   - progress goes to the optional ProgressFn; failures never do.
//   - nothing throws out of a member; an allocation that cannot be satisfied
//     records 409.
// Engine objects are not copyable: a copy would have to share cells or an
// open file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gv/raster/cell_type_fits.h"
#include "gv/raster/export.h"
#include "gv/raster/header.h"
#include "gv/raster/types.h"

namespace gv::platform {
class ReplacingFile;  // buffered writer to a temporary file renamed on commit
}

namespace gv::raster {

namespace detail {
class TextScanner;    // buffered, bounded token reader of ASCII grids
class ProgressCounter;  // progress over a count of units under the system's rule
enum class BinaryHeaderStatus { ok, truncated, invalid };
template <typename T>
struct ReadExtremes;  // the statistics of cells read in file order

// Releases the cell block of an in-memory grid, which comes from
// gv::platform::allocateLarge (large blocks on huge pages, prefaulted).
struct GV_RASTER_API CellBlockRelease {
  std::size_t bytes = 0;
  void operator()(void* block) const;
};
}  // namespace detail

template <typename T, typename H>
class GV_RASTER_API typed_grid {
 public:
  using cell_type = T;
  using header_type = H;

  // Empty grid with a default header; registers a use of ESRI's library.
  typed_grid();
  // close(), then releases the ESRI library use.
  ~typed_grid();
  typed_grid(const typed_grid&) = delete;
  typed_grid& operator=(const typed_grid&) = delete;

  // Reads a grid file. inRam false opens binary and ESRI grids disk-based; an
  // ASCII grid is always read into memory (inRam() is then true) and an SDTS
  // grid cannot be opened disk-based (403). USE_EXTENSION decides the format
  // from the name (see gridTypeFromName). Any previous content is closed
  // first. Failure leaves the grid empty.
  bool open(const char* filename, bool inRam = true, GRID_TYPE type = USE_EXTENSION,
            ProgressFn cb = nullptr);
  // Creates a new grid of the header's size with every cell initialValue. In
  // memory nothing is written until save(); disk-based (binary or ESRI) the
  // file is created at once. Rows or columns <= 0 record 404.
  bool initialize(const char* filename, H header, T initialValue, bool inRam = true,
                  GRID_TYPE type = USE_EXTENSION);
  // In memory: frees the cells (unsaved edits are lost), true. Disk-based:
  // flushes the header (binary), closes the file or layer; the result is the
  // flush's. An empty grid closes with true.
  bool close();
  // In memory: writes the whole grid (filename empty = the grid's own file).
  // Disk-based: empty filename flushes the header; otherwise writes a copy
  // to filename and moves the grid to it (in memory for an ASCII target).
  // A failed save leaves any existing target file as it was.
  bool save(const char* filename, GRID_TYPE type = USE_EXTENSION, ProgressFn cb = nullptr);

  // The cell; outside the grid: records 1 and returns the no-data value.
  T getValue(int column, int row);
  // The cell; outside the grid: the no-data value, nothing recorded.
  T operator()(int column, int row);
  // Writes the cell and keeps the cached statistics; outside: records 1.
  void setValue(int column, int row, T value);
  // Cells first .. first + count - 1 of row from values, each converted as
  // gv::frame::cellFromDouble does and written as setValue writes it, in
  // order (statistics included); cells outside the grid record 1 as there.
  // An in-memory run inside the grid goes in one tight loop.
  void setRowValues(int row, int first, int count, const double* values);

  // Reads an ASCII grid into memory, as open does, for the smallest cell
  // type that holds it: each cell and the no-data value are read as a grid
  // of doubles reads them, noted in fits and stored converted to this cell
  // type (as setRowValues converts a double). A grid whose cells cannot hold
  // a value exactly gives up: false, nothing recorded, fits saying so
  // (holdsExactly); any other failure is open's.
  bool openAsciiExactly(const char* filename, ProgressFn cb, CellTypeFits& fits);
  // What the cells of an in-memory grid and its no-data value allow, checked
  // on the worker threads; a disk-based or empty grid allows nothing below
  // its own type.
  CellTypeFits cellTypeFits() const;
  // Becomes an in-memory copy of the in-memory grid source (header, file
  // name and format), each cell converted as setRowValues converts a
  // double, statistics as a copy cell by cell into a new grid leaves them;
  // meant for a cell type that holds every value of source (cellTypeFits).
  // Records 409 when the cells cannot be had, 5 when source holds none.
  template <typename U, typename HU>
  bool convertFrom(typed_grid<U, HU>& source);

  H getHeader() const { return header_; }
  // Copies everything but the dimensions (dX and dY through the setters);
  // cells and statistics are untouched.
  void setHeader(H header);

  // Every cell becomes value; maximum and minimum become value.
  void clear(T value);
  // Largest and smallest cell that is not the no-data value (the no-data
  // value when there is none). Cached; a full scan runs only after a write
  // replaced the cached extreme.
  T maximum();
  T minimum();

  bool inRam() const { return inRam_; }
  // Row-pointer array of an in-memory grid (row 0 first, each row contiguous,
  // getHeader().getNumberCols() cells long); null for a disk-based or empty
  // grid.
  T** getArrayPtr() { return inRam_ ? rows_.get() : nullptr; }

  // Map coordinates to the cell that holds them (halves round upwards); not
  // checked against the grid. With dX or dY of 0 the outputs are untouched.
  void ProjToCell(double x, double y, long& column, long& row) const;
  // Centre of a cell in map coordinates; not checked against the grid.
  void CellToProj(long column, long row, double& x, double& y) const;

  // The recorded code, reset to 0 by the read.
  long LastErrorCode();

  // The grid's file and its format (the ESRI directory name ends in a
  // separator once the grid was created or saved as an ESRI grid).
  const std::string& getFilename() const { return filename_; }
  GRID_TYPE getGridFileType() const { return gridFileType_; }

 private:
  // ---- dispatch to the formats ----
  bool readDiskToMemory(ProgressFn cb);
  bool readDiskToDisk(ProgressFn cb);
  bool writeMemoryToDisk(ProgressFn cb);
  bool writeDiskToDisk();
  T getValueDisk(int column, int row);
  void setValueDisk(int column, int row, T value);
  void clearDisk(T value);

  // ---- cell store and state ----
  // Allocates rows x columns cells (contents unset) for an in-memory grid;
  // records 409 and returns false when they cannot be had. A reader that
  // fills the cells on its threads asks for no prefaulting (the threads
  // take the page faults in parallel).
  bool alloc(bool prefault = true);
  // Frees the cells; sets the dimensions to 0 and the statistics to no-data.
  void dealloc();
  // Closes files and layers without flushing and frees everything: the state
  // a failed open or initialize leaves.
  void abandon();
  bool holdsContent() const;
  static GRID_TYPE getGridType(const char* name);
  static double round(double x);
  bool inGrid(long column, long row) const;
  void recordError(long code) { lastError_ = code; }
  // Statistics while a file is read: the first value read seeds both
  // extremes, later values other than no-data widen them.
  void resetStatistics(T value);
  void noteReadValue(T value);
  // The statistics of a whole read (from the reset on): the cached extremes
  // once a value other than no-data was read.
  void adoptReadExtremes(const detail::ReadExtremes<T>& extremes);
  std::size_t cellCount() const;
  // Appends a backslash to an ESRI grid name that ends in neither separator.
  void ensureEsriSeparator();

  // ---- ASCII grids (always in memory) ----
  bool asciiReadDiskToMemory(ProgressFn cb);
  bool asciiReadDiskToDisk(ProgressFn cb);
  bool asciiReadHeader(detail::TextScanner& in);
  // Applies keyword's value when keyword is one of the header keywords and
  // returns true; false (nothing read) otherwise. A value that is no number
  // marks the scanner failed. inFooter ignores NCOLS and NROWS.
  bool asciiIsHeaderValue(std::string_view keyword, detail::TextScanner& in,
                          bool inFooter = false);
  bool asciiReadFooter(detail::TextScanner& in);
  // A cell's or the no-data value's token as value: parsed as a T, or, read
  // for the smallest cell type (asciiExactFits_), as openAsciiExactly reads it.
  bool asciiParseValue(std::string_view token, T& value);
  // False (15 recorded) when XllCenter or YllCenter is NaN or infinite.
  bool asciiGeoreferenceIsFinite();
  bool asciiWriteMemoryToDisk(ProgressFn cb);
  bool asciiWriteHeader(gv::platform::ReplacingFile& out);
  bool asciiWriteFooter(gv::platform::ReplacingFile& out);
  bool asciiWriteFile(const std::string& filename, ProgressFn cb);
  bool asciiWriteRowsInParallel(gv::platform::ReplacingFile& out, detail::ProgressCounter& progress,
                                unsigned threads);
  bool asciiSaveAs(const char* filename, ProgressFn cb);
  bool asciiWriteDiskToDisk();

  // ---- binary grids (.bgd) ----
  detail::BinaryHeaderStatus binaryReadHeader(int fd);
  std::vector<unsigned char> binaryHeaderBytes() const;
  bool binaryWriteHeader(int fd);
  bool binaryReadDiskToMemory(ProgressFn cb);
  bool binaryReadDiskToDisk();
  bool binaryWriteMemoryToDisk(ProgressFn cb);
  bool binaryWriteDiskToDisk();
  bool binaryInitializeDisk(T initialValue);
  T binaryGetValueDisk(int column, int row);
  void binarySetValueDisk(int column, int row, T value);
  void binaryClearDisk(T value);
  void binaryBufferRows(long row);
  bool binaryReadRow(long row, T* into);
  bool binaryWriteFile(const std::string& filename, ProgressFn cb);
  bool binarySaveAs(const char* filename, ProgressFn cb);
  // Closes the file; a grid created disk-based and never flushed loses its
  // temporary, so its target stays as it was.
  void binaryCloseFile();
  // A grid opened disk-based reads through a read-only descriptor; the
  // first change reopens the file for writing. False (14 recorded) when it
  // cannot be written.
  bool binaryMakeWritable();
  // Writes the window's rows that hold cells not yet in the file (a grid in
  // its temporary only); false (14 recorded, the temporary marked failed)
  // when the file did not take them.
  bool binaryFlushRows();

  // ---- ESRI grids (defined with ESRI grid access) ----
  bool esriReadDiskToMemory(ProgressFn cb);
  bool esriReadDiskToDisk();
  bool esriWriteMemoryToDisk(ProgressFn cb);
  bool esriWriteDiskToDisk();
  bool esriInitializeDisk(T initialValue);
  T esriGetValueDisk(int column, int row);
  void esriSetValueDisk(int column, int row, T value);
  void esriClearDisk(T value);
  void esriBufferRows(long row);
  bool esriSaveAs(const char* filename, ProgressFn cb);
  // Closes an open layer (handle back to -1) and frees the row buffers; a
  // grid without a layer is left as it is.
  void esriCloseLayer();

  // ---- SDTS DEM transfers (read only, into memory) ----
  bool sdtsReadDiskToMemory(ProgressFn cb);

  // ---- state ----
  H header_;
  bool inRam_ = true;
  // One block of rows x columns cells and the row pointers into it.
  std::unique_ptr<T[], detail::CellBlockRelease> cells_;
  std::unique_ptr<T*[]> rows_;
  T cachedMaximum_;
  T cachedMinimum_;
  bool maximumStale_ = false;
  bool minimumStale_ = false;
  GRID_TYPE gridFileType_ = INVALID_GRID_TYPE;
  std::string filename_;

  // ASCII: while openAsciiExactly reads, where the values are noted.
  CellTypeFits* asciiExactFits_ = nullptr;
  // ASCII: whether the last x / y keyword of the header was a corner.
  bool asciiXCorner_ = false;
  bool asciiYCorner_ = false;

  // Binary disk state: the open file, the first cell's offset and the row
  // window (rows centre - 1, centre, centre + 1).
  int binaryFile_ = -1;
  std::int64_t binaryDataOffset_ = 0;
  std::vector<T> binaryPreviousRow_;
  std::vector<T> binaryCurrentRow_;
  std::vector<T> binaryNextRow_;
  long binaryCenterRow_ = -1;
  int binaryTypeCode_ = -1;
  bool binaryWritable_ = false;
  bool binaryDirty_[3] = {false, false, false};  // previous, current, next
  // The header as the file holds it (in the form we write): closing writes
  // a header only when it changed.
  std::vector<unsigned char> binaryHeaderOnDisk_;
  // A grid created disk-based lives in a temporary beside its file until it
  // is first flushed (close, or save without a name), so the target is the
  // old file or the complete new grid, never a grid half filled.
  std::unique_ptr<gv::platform::ReplacingFile> binaryPending_;

  // ESRI disk state: the open layer, its row window of columns + 1 four-byte
  // values each (float bits for a floating-point layer, 32-bit integers for
  // an integer layer, as the library's row calls take them) and the layer's
  // floating-point missing value.
  long esriLayerHandle_ = -1;
  std::vector<std::uint32_t> esriPreviousRow_;
  std::vector<std::uint32_t> esriCurrentRow_;
  std::vector<std::uint32_t> esriNextRow_;
  long esriCenterRow_ = -1;
  float esriMissingFloat_ = 0.0f;

  long lastError_ = 0;

  // Re-entrancy: open, initialize and save may call back into the client
  // (progress), which may close this very grid. While one of them runs the
  // close is only noted; the operation stops at its next report (a save's
  // temporary is removed, its target untouched) and the close is done when
  // it returns.
  int busy_ = 0;
  bool closeRequested_ = false;
  bool closeNow();
  bool openNow(const char* filename, bool inRam, GRID_TYPE type, ProgressFn cb);
  bool initializeNow(const char* filename, const H& header, T initialValue, bool inRam, GRID_TYPE type);
  bool saveNow(const char* filename, GRID_TYPE type, ProgressFn cb);
  // Ends an operation begun while not busy: a close asked for meanwhile is
  // done now, and the result becomes false unless keepsResult (a save that
  // completed wrote its file whatever happens to the grid afterwards).
  bool finishOperation(bool ok, bool keepsResult = false);
};

extern template class typed_grid<double, dHeader>;
extern template class typed_grid<float, fHeader>;
extern template class typed_grid<std::int32_t, lHeader>;
extern template class typed_grid<std::int16_t, sHeader>;

using dGrid = typed_grid<double, dHeader>;
using fGrid = typed_grid<float, fHeader>;
using lGrid = typed_grid<std::int32_t, lHeader>;
using sGrid = typed_grid<std::int16_t, sHeader>;

}  // namespace gv::raster
