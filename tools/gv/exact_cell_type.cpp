// The smallest cell type that holds every value of a grid exactly, so that
// `gv convert` without --type writes no more bytes than the data needs.
#include <limits>

#include "cell_type_scan.h"
#include "grid_client.h"

namespace gv::cli {
namespace {

// Cells in a slot of the scan: 4 MB of doubles beside a grid held in
// memory. Eight slots: a slot is refilled only once every piece of its
// block is checked, so one worker held up (a busy machine) stalls the
// fetching only when the seven blocks after its own are done too. Pieces
// of 256 KB. Beside a disk-based grid, whose memory stays bounded, two
// slots of 1 MB: its reads, not the checks, take the time.
constexpr std::size_t kSlotCellsInMemory = std::size_t{512} << 10;
constexpr std::size_t kSlotCellsOnDisk = std::size_t{128} << 10;
constexpr RingShape kRingInMemory{8, std::size_t{32} << 10};
constexpr RingShape kRingOnDisk{2, std::size_t{32} << 10};

double numberOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    default: return std::numeric_limits<double>::quiet_NaN();
  }
}

}  // namespace

gvDataType smallestExactType(IgvGrid* grid, gvDataType current) {
  if (current == gvShort) return gvShort;
  const auto type = static_cast<gv::raster::DATA_TYPE>(current);
  gv::platform::ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  if (!header) return current;
  LONG cols = 0, rows = 0;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  gv::platform::Variant nodata;
  header->get_NodataValue(nodata.get());
  CellTypeFits fits;
  fits.note(numberOf(*nodata.get()));
  // Whole rows through the row companion, on this thread (the grid's);
  // cell by cell through Value where a grid has no companion.
  if (const auto companion = gv::platform::ComPtr<IgvGrid>(grid).as<IgvGridRows>(); companion && cols > 0 && rows > 0) {
    LONG inRam = 0;
    grid->get_InRam(&inRam);
    IgvGridRows* const rowsOf = companion.get();
    const CellBlocks blocks(static_cast<std::size_t>(cols), static_cast<std::size_t>(rows),
                            inRam ? kSlotCellsInMemory : kSlotCellsOnDisk,
                            [rowsOf](std::size_t row, std::size_t column, std::size_t count, double* into) {
                              rowsOf->GetRowValues(static_cast<LONG>(row), static_cast<LONG>(column),
                                                   static_cast<LONG>(count), into);
                            });
    fits = checkGridCells(blocks, fits, type, gv::platform::workerThreads(), inRam ? kRingInMemory : kRingOnDisk);
  } else {
    VARIANT value;
    VariantInit(&value);
    for (LONG row = 0; row < rows && !fits.allowsNothingBelow(type); ++row) {
      for (LONG col = 0; col < cols; ++col) {
        grid->get_Value(col, row, &value);
        fits.note(numberOf(value));
        VariantClear(&value);
      }
    }
  }
  return static_cast<gvDataType>(gv::raster::smallestTypeAllowed(fits, type));
}

}  // namespace gv::cli
