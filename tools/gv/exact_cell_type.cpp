// The smallest cell type that holds every value of a grid exactly, so that
// `gv convert` without --type writes no more bytes than the data needs.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "gv/platform/worker_threads.h"
#include "grid_client.h"

namespace gv::cli {
namespace {

// Cells fetched per block of rows: 16 MB of doubles beside a grid held in
// memory, 2 MB beside a disk-based one (whose memory stays bounded).
constexpr std::size_t kBlockCellsInMemory = std::size_t{2} << 20;
constexpr std::size_t kBlockCellsOnDisk = std::size_t{256} << 10;

// What a value still allows; the flags only ever go from true to false.
struct Fits {
  bool shortType = true;
  bool longType = true;
  bool floatType = true;

  void note(double v) {
    const bool whole = std::isfinite(v) && v == std::trunc(v) && !(v == 0.0 && std::signbit(v));
    if (!whole || v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
      shortType = false;
    if (!whole || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      longType = false;
    if (floatType && !whole) floatType = roundTripsThroughFloat(v);
    if (floatType && whole) floatType = std::fabs(v) <= 16777216.0 || roundTripsThroughFloat(v);
  }

  // The float nearest v, written in its shortest text, reads back as v: a
  // float grid writes the same text as the double grid.
  static bool roundTripsThroughFloat(double v) {
    if (std::isnan(v) || std::isinf(v)) return true;
    if (std::fabs(v) > std::numeric_limits<float>::max()) return false;
    const float f = static_cast<float>(v);
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, f).ptr;
    double back = 0;
    std::from_chars(text, end, back);
    return back == v;
  }

  // Both runs of values together (the flags do not depend on the order).
  void merge(const Fits& other) {
    shortType = shortType && other.shortType;
    longType = longType && other.longType;
    floatType = floatType && other.floatType;
  }

  bool allowsNothingBelow(gvDataType type) const {
    switch (type) {
      case gvShort: return true;
      case gvLong:
      case gvFloat: return !shortType;  // long and float cells take the same room
      default: return !shortType && !longType && !floatType;
    }
  }
};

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
  gv::platform::ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  if (!header) return current;
  LONG cols = 0, rows = 0;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  gv::platform::Variant nodata;
  header->get_NodataValue(nodata.get());
  Fits fits;
  fits.note(numberOf(*nodata.get()));
  // Whole rows through the row companion, checked on the worker threads a
  // block of rows at a time (the float test formats and parses every
  // decimal); cell by cell through Value where a grid has no companion.
  if (const auto companion = gv::platform::ComPtr<IgvGrid>(grid).as<IgvGridRows>(); companion && cols > 0) {
    LONG inRam = 0;
    grid->get_InRam(&inRam);
    const std::size_t blockCells = inRam ? kBlockCellsInMemory : kBlockCellsOnDisk;
    const LONG blockRows = std::max<LONG>(1, static_cast<LONG>(blockCells / static_cast<std::size_t>(cols)));
    std::vector<double> block(static_cast<std::size_t>(std::min(blockRows, rows)) * static_cast<std::size_t>(cols));
    const unsigned threads = gv::platform::workerThreads();
    for (LONG first = 0; first < rows && !fits.allowsNothingBelow(current); first += blockRows) {
      const LONG count = std::min(blockRows, rows - first);
      for (LONG r = 0; r < count; ++r)
        companion->GetRowValues(first + r, 0, cols, block.data() + static_cast<std::size_t>(r) * cols);
      const std::size_t cells = static_cast<std::size_t>(count) * static_cast<std::size_t>(cols);
      const std::size_t pieces = std::max<std::size_t>(1, std::min<std::size_t>(threads, cells / 65536));
      std::vector<Fits> parts(pieces, fits);
      gv::platform::runChunks(
          threads, pieces,
          [&](std::size_t p) {
            // Noted in a local and stored once: the parts share a cache
            // line, and a store per cell from every thread made four
            // threads slower than one.
            Fits local = parts[p];
            const std::size_t end = cells / pieces * (p + 1) + (p + 1 == pieces ? cells % pieces : 0);
            for (std::size_t i = cells / pieces * p; i < end && !local.allowsNothingBelow(current); ++i)
              local.note(block[i]);
            parts[p] = local;
            return true;
          },
          [] { return true; });
      for (const Fits& part : parts) fits.merge(part);
    }
  } else {
    VARIANT value;
    VariantInit(&value);
    for (LONG row = 0; row < rows && !fits.allowsNothingBelow(current); ++row) {
      for (LONG col = 0; col < cols; ++col) {
        grid->get_Value(col, row, &value);
        fits.note(numberOf(value));
        VariantClear(&value);
      }
    }
  }
  // Never wider than the grid already is: its own type holds every value.
  if (fits.shortType) return gvShort;
  if (current == gvLong || current == gvFloat) return current;
  if (fits.longType) return gvLong;
  if (fits.floatType) return gvFloat;
  return gvDouble;
}

}  // namespace gv::cli
