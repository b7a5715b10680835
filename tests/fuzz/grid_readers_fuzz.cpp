// Fuzz target for the ASCII and binary grid readers: the input becomes a
// file that every typed grid opens as an ASCII grid and as a binary grid, in
// memory and disk-based. Nothing may crash, read outside a buffer or hang;
// a successful open must leave a grid whose cells can all be read. The grid
// manager reads the cell type of the binary file first, as the objects do.
// The read for the smallest cell type must agree with the plain read as
// doubles: it fails only where that fails or where its cells cannot hold a
// value, and it holds each cell the double read holds, converted.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "gv/raster/grid_manager.h"
#include "gv/raster/typed_grid.h"

namespace {

template <typename Grid>
void exercise(const std::string& path, gv::raster::GRID_TYPE type, bool inRam) {
  Grid g;
  if (!g.open(path.c_str(), inRam, type, nullptr)) return;
  const auto h = g.getHeader();
  const long rows = h.getNumberRows(), cols = h.getNumberCols();
  // Touch the corners, the window's neighbours and the statistics.
  for (long r : {0L, 1L, rows / 2, rows - 1}) {
    for (long c : {0L, cols / 2, cols - 1}) {
      volatile auto v = g(static_cast<int>(c), static_cast<int>(r));
      (void)v;
    }
  }
  volatile auto hi = g.maximum();
  volatile auto lo = g.minimum();
  (void)hi;
  (void)lo;
}

template <typename T>
bool sameCell(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
  } else {
    return a == b;
  }
}

template <typename Grid>
void exerciseExact(const std::string& path, gv::raster::dGrid& plain, bool plainRead) {
  using T = typename Grid::cell_type;
  Grid exact;
  gv::raster::CellTypeFits fits;
  const bool read = exact.openAsciiExactly(path.c_str(), nullptr, fits);
  if (read && !plainRead) std::abort();
  if (!read && plainRead && gv::raster::holdsExactly<T>(fits)) std::abort();
  if (!read) return;
  const long rows = plain.getHeader().getNumberRows(), cols = plain.getHeader().getNumberCols();
  if (exact.getHeader().getNumberRows() != rows || exact.getHeader().getNumberCols() != cols) std::abort();
  T* const* cells = exact.getArrayPtr();
  double* const* doubles = plain.getArrayPtr();
  for (long r = 0; r < rows; ++r)
    for (long c = 0; c < cols; ++c)
      if (!sameCell(cells[r][c], static_cast<T>(doubles[r][c]))) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = gv::fuzz::makeScratchDirectory();
  const std::string asc = dir + "/input.asc";
  const std::string bgd = dir + "/input.bgd";
  if (!gv::fuzz::writeInput(asc, data, size) || !gv::fuzz::writeInput(bgd, data, size)) return 0;
  using namespace gv::raster;
  // The cell type a binary grid's header names, as the grid objects ask it.
  volatile DATA_TYPE type = GridManager().getGridDataType(bgd.c_str(), USE_EXTENSION);
  (void)type;
  exercise<dGrid>(asc, ASCII_GRID, true);
  {
    dGrid plain;
    const bool plainRead = plain.open(asc.c_str(), true, ASCII_GRID, nullptr);
    exerciseExact<fGrid>(asc, plain, plainRead);
    exerciseExact<dGrid>(asc, plain, plainRead);
  }
  exercise<fGrid>(asc, ASCII_GRID, true);
  exercise<lGrid>(asc, ASCII_GRID, true);
  exercise<sGrid>(asc, ASCII_GRID, true);
  for (bool inRam : {true, false}) {
    exercise<dGrid>(bgd, BINARY_GRID, inRam);
    exercise<fGrid>(bgd, BINARY_GRID, inRam);
    exercise<lGrid>(bgd, BINARY_GRID, inRam);
    exercise<sGrid>(bgd, BINARY_GRID, inRam);
  }
  return 0;
}
