#include "fractal_terrain.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gv::bench {
namespace {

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
}  // namespace

double terrainElevation(double x, double y) {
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

}  // namespace gv::bench
