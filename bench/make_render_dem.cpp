// gv_bench_make_render_dem SIZE DIR: writes a SIZE x SIZE terrain model for
// the rendering benchmark into DIR as demSIZE.asc (ASCII grid), demSIZE.bgd
// (binary grid of floats) and demSIZE.hdr (an ENVI header describing the
// cells of demSIZE.bgd in place, so GDAL reads the very same file).
//
// The terrain is fractal (eight octaves of smooth gradient noise, the higher
// ones ridged) over 30 m cells, between roughly 150 m and 2100 m, with
// valleys, ridges and slopes in every direction as a real DEM has, and a
// no-data frame of 1% of the size around it, as a clipped tile has.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fractal_terrain.h"
#include "gv/raster/typed_grid.h"

namespace {

using gv::raster::fGrid;
using gv::raster::fHeader;

constexpr float kNodata = -9999.0f;

bool writeEnviHeader(const std::string& path, int size, long long offset) {
  std::ofstream out(path);
  out << "ENVI\nsamples = " << size << "\nlines = " << size << "\nbands = 1\nheader offset = " << offset
      << "\nfile type = ENVI Standard\ndata type = 4\ninterleave = bsq\nbyte order = 0\n"
      << "data ignore value = " << kNodata << "\n";
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: gv_bench_make_render_dem SIZE DIR\n");
    return 2;
  }
  const int size = std::atoi(argv[1]);
  if (size < 8 || size > 20000) {
    std::fprintf(stderr, "gv_bench_make_render_dem: SIZE between 8 and 20000\n");
    return 2;
  }
  const std::string stem = std::string(argv[2]) + "/dem" + std::to_string(size);
  fHeader header;
  header.setNumberCols(size);
  header.setNumberRows(size);
  header.setNodataValue(kNodata);
  header.setDx(30.0);
  header.setDy(30.0);
  header.setXllcenter(500015.0);
  header.setYllcenter(4100015.0);
  fGrid grid;
  if (!grid.initialize((stem + ".bgd").c_str(), header, kNodata, true, gv::raster::BINARY_GRID)) {
    std::fprintf(stderr, "gv_bench_make_render_dem: cannot make the grid (code %ld)\n", grid.LastErrorCode());
    return 1;
  }
  const int frame = size / 100;
  float** rows = grid.getArrayPtr();
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      const bool outside = r < frame || c < frame || r >= size - frame || c >= size - frame;
      // Rounded to centimetres, as survey DEMs store them.
      rows[r][c] = outside ? kNodata
                           : static_cast<float>(
                                 std::round(gv::bench::terrainElevation(c / 4000.0, r / 4000.0) * 100.0) / 100.0);
    }
  }
  if (!grid.save((stem + ".bgd").c_str(), gv::raster::BINARY_GRID) ||
      !grid.save((stem + ".asc").c_str(), gv::raster::ASCII_GRID)) {
    std::fprintf(stderr, "gv_bench_make_render_dem: cannot write %s (code %ld)\n", stem.c_str(),
                 grid.LastErrorCode());
    return 1;
  }
  std::error_code error;
  const auto bytes = std::filesystem::file_size(stem + ".bgd", error);
  const long long cells = 4LL * size * size;
  if (error || static_cast<long long>(bytes) <= cells ||
      !writeEnviHeader(stem + ".hdr", size, static_cast<long long>(bytes) - cells)) {
    std::fprintf(stderr, "gv_bench_make_render_dem: cannot describe %s.bgd\n", stem.c_str());
    return 1;
  }
  return 0;
}
