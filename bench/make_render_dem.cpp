// gv_bench_make_render_dem SIZE DIR: writes a SIZE x SIZE terrain model for
// the rendering benchmark into DIR as demSIZE.asc (ASCII grid), demSIZE.bgd
// (binary grid of floats) and demSIZE.hdr (an ENVI header describing the
// cells of demSIZE.bgd in place, so GDAL reads the very same file).
//
// The terrain is fractal (eight octaves of smooth gradient noise, the higher
// ones ridged) over 30 m cells, between roughly 150 m and 2100 m, with
// valleys, ridges and slopes in every direction as a real DEM has, and a
// no-data frame of 1% of the size around it, as a clipped tile has.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "gv/raster/typed_grid.h"

namespace {

using gv::raster::fGrid;
using gv::raster::fHeader;

constexpr float kNodata = -9999.0f;

std::uint32_t hash(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u +
                    seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Gradient noise in [-1, 1] with a smooth fade between lattice points.
double noise(double x, double y, std::uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double dx = x - fx, dy = y - fy;
  auto grad = [&](std::int32_t gx, std::int32_t gy, double px, double py) {
    const double angle = hash(gx, gy, seed) * (6.283185307179586 / 4294967296.0);
    return std::cos(angle) * px + std::sin(angle) * py;
  };
  auto fade = [](double t) { return t * t * t * (t * (t * 6 - 15) + 10); };
  const double n00 = grad(ix, iy, dx, dy), n10 = grad(ix + 1, iy, dx - 1, dy);
  const double n01 = grad(ix, iy + 1, dx, dy - 1), n11 = grad(ix + 1, iy + 1, dx - 1, dy - 1);
  const double u = fade(dx), v = fade(dy);
  return 1.4142 * ((n00 * (1 - u) + n10 * u) * (1 - v) + (n01 * (1 - u) + n11 * u) * v);
}

// Elevation in metres at a position given in fractions of the tile. Each
// octave is turned and shifted so that no lattice shows, and the finer
// octaves are weaker than their size alone would make them (as real terrain
// is smoother at short range than at long range).
double elevation(double x, double y) {
  double height = 0.0, amplitude = 1.0, frequency = 2.2, total = 0.0;
  for (int octave = 0; octave < 7; ++octave) {
    const double turn = 0.7 * octave + 0.3, c = std::cos(turn), s = std::sin(turn);
    const double u = (c * x - s * y) * frequency + 13.1 * octave, v = (s * x + c * y) * frequency - 7.7 * octave;
    double n = noise(u, v, 17u + octave);
    // Ridged (crests where the noise crosses 0, rounded a little): mountain chains.
    if (octave >= 1 && octave <= 3) n = 0.6 - 1.2 * std::sqrt(n * n + 0.02);
    height += amplitude * n;
    total += amplitude;
    amplitude *= 0.42;
    frequency *= 2.0;
  }
  const double h = height / total;                        // about -1 .. 1
  const double shaped = std::pow(std::clamp((h + 1.0) * 0.5, 0.0, 1.0), 1.5);  // broad lowlands, steep mountains
  return 150.0 + 1950.0 * shaped + 120.0 * x;             // a gentle regional tilt
}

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
                           : static_cast<float>(std::round(elevation(c / 4000.0, r / 4000.0) * 100.0) / 100.0);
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
