// gv_bench_make_class_grid SIZE OUT.asc [BAND]
// gv_bench_make_class_grid --from DEM BAND OUT.asc [--keep-corners]
//
// Writes a class grid such as a classified elevation model gives: each cell
// holds the number of its elevation band (floor(elevation / BAND), 50 m for
// the generated terrain), no-data cells stay no-data (-9999). The first form
// classifies the fractal terrain of the other benchmarks (SIZE x SIZE cells
// of 30 m, a no-data frame of 1% of the size); the second a DEM file.
//
// Two cells of one class that touch only at a corner (the other two cells of
// that 2 x 2 block differ from them) are joined: the first of the two other
// cells takes their class, repeated until no such corner is left (unless
// --keep-corners is given). Regions are then the same under 4- and
// 8-connectivity, so polygonizers that join cells differently across corners
// find the same regions, and no connection grid is needed.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fractal_terrain.h"
#include "gv/raster/typed_grid.h"

namespace {

using gv::raster::dGrid;
using gv::raster::lGrid;
using gv::raster::lHeader;

constexpr std::int32_t kNodata = -9999;

struct Classes {
  long cols = 0, rows = 0;
  double dx = 30, dy = 30, xll = 500015, yll = 4100015;
  std::vector<std::int32_t> cells;
  std::int32_t& at(long c, long r) { return cells[static_cast<std::size_t>(r * cols + c)]; }
};

// One pass over every 2 x 2 block; the number of corners joined.
long joinCorners(Classes& g) {
  long joined = 0;
  for (long r = 0; r + 1 < g.rows; ++r) {
    for (long c = 0; c + 1 < g.cols; ++c) {
      std::int32_t &a = g.at(c, r), &b = g.at(c + 1, r), &d = g.at(c, r + 1), &e = g.at(c + 1, r + 1);
      if (a == e && b != a && d != a) {
        b = a;
        ++joined;
      } else if (b == d && a != b && e != b) {
        a = b;
        ++joined;
      }
    }
  }
  return joined;
}

bool generate(int size, double band, Classes& g) {
  g.cols = g.rows = size;
  g.cells.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size), kNodata);
  const int frame = size / 100;
  for (int r = frame; r < size - frame; ++r)
    for (int c = frame; c < size - frame; ++c)
      g.at(c, r) = static_cast<std::int32_t>(std::floor(gv::bench::terrainElevation(c / 4000.0, r / 4000.0) / band));
  return true;
}

bool classify(const char* path, double band, Classes& g) {
  dGrid dem;
  if (!dem.open(path)) {
    std::fprintf(stderr, "gv_bench_make_class_grid: cannot open %s (code %ld)\n", path, dem.LastErrorCode());
    return false;
  }
  const auto h = dem.getHeader();
  g.cols = h.getNumberCols();
  g.rows = h.getNumberRows();
  g.dx = h.getDx();
  g.dy = h.getDy();
  g.xll = h.getXllcenter();
  g.yll = h.getYllcenter();
  g.cells.assign(static_cast<std::size_t>(g.cols * g.rows), kNodata);
  for (long r = 0; r < g.rows; ++r)
    for (long c = 0; c < g.cols; ++c) {
      const double v = dem(static_cast<int>(c), static_cast<int>(r));
      if (v != h.getNodataValue() && std::isfinite(v)) g.at(c, r) = static_cast<std::int32_t>(std::floor(v / band));
    }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Classes g;
  std::string out;
  if ((argc == 3 || argc == 4) && std::string(argv[1]) != "--from") {
    const int size = std::atoi(argv[1]);
    const double band = argc == 4 ? std::atof(argv[3]) : 50.0;
    if (size < 8 || size > 20000 || !(band > 0)) {
      std::fprintf(stderr, "gv_bench_make_class_grid: SIZE between 8 and 20000, BAND greater than 0\n");
      return 2;
    }
    generate(size, band, g);
    out = argv[2];
  } else if ((argc == 5 || (argc == 6 && std::string(argv[5]) == "--keep-corners")) &&
             std::string(argv[1]) == "--from") {
    const double band = std::atof(argv[3]);
    if (!(band > 0)) {
      std::fprintf(stderr, "gv_bench_make_class_grid: BAND must be greater than 0\n");
      return 2;
    }
    if (!classify(argv[2], band, g)) return 1;
    out = argv[4];
  } else {
    std::fprintf(stderr,
                 "usage: gv_bench_make_class_grid SIZE OUT.asc [BAND] | --from DEM BAND OUT.asc [--keep-corners]\n");
    return 2;
  }
  int passes = 0;
  const bool keepCorners = argc == 6;
  while (!keepCorners && joinCorners(g) > 0) {
    if (++passes == 1000) {
      std::fprintf(stderr, "gv_bench_make_class_grid: corners still touching after 1000 passes\n");
      return 1;
    }
  }

  lHeader header;
  header.setNumberCols(g.cols);
  header.setNumberRows(g.rows);
  header.setNodataValue(kNodata);
  header.setDx(g.dx);
  header.setDy(g.dy);
  header.setXllcenter(g.xll);
  header.setYllcenter(g.yll);
  lGrid grid;
  if (!grid.initialize(out.c_str(), header, kNodata, true, gv::raster::ASCII_GRID)) {
    std::fprintf(stderr, "gv_bench_make_class_grid: cannot make the grid (code %ld)\n", grid.LastErrorCode());
    return 1;
  }
  std::int32_t** rows = grid.getArrayPtr();
  for (long r = 0; r < g.rows; ++r)
    for (long c = 0; c < g.cols; ++c) rows[r][c] = g.at(c, r);
  if (!grid.save(out.c_str(), gv::raster::ASCII_GRID)) {
    std::fprintf(stderr, "gv_bench_make_class_grid: cannot write %s (code %ld)\n", out.c_str(), grid.LastErrorCode());
    return 1;
  }
  return 0;
}
