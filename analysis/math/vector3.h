// The three-component vector arithmetic of hillshading and of gvVector,
// written out in the one evaluation order every rendering depends on
// (images are compared byte for byte, so the order of the sums matters).
#pragma once

#include <cmath>

#include "gv/analysis/matrix.h"

namespace gv::analysis {

struct Vector3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

inline double length(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Each component divided by the length; a zero vector stays zero.
inline Vector3 normalized(const Vector3& v) {
  const double l = length(v);
  if (!(l > 0.0)) return v;
  return {v.x / l, v.y / l, v.z / l};
}

inline double dot(const Vector3& u, const Vector3& v) { return u.x * v.x + u.y * v.y + u.z * v.z; }

// The cross product u x v, normalised (length 1, or 0 for parallel vectors).
inline Vector3 cross(const Vector3& u, const Vector3& v) {
  return normalized({u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
}

// Row vector times the upper-left 3 x 3 of m.
inline Vector3 times(const Vector3& v, const Matrix& m) {
  return {m.get(0, 0) * v.x + m.get(1, 0) * v.y + m.get(2, 0) * v.z,
          m.get(0, 1) * v.x + m.get(1, 1) * v.y + m.get(2, 1) * v.z,
          m.get(0, 2) * v.x + m.get(1, 2) * v.y + m.get(2, 2) * v.z};
}

// The direction towards a light at whole-degree azimuth and elevation:
// (0, 0, 1) x rotateX(elevation) x rotateMY(azimuth), normalised.
inline Vector3 lightDirection(int azimuth, int elevation) {
  Matrix tilt, turn;
  tilt.rotateX(elevation);
  turn.rotateMY(azimuth);
  return normalized(times({0.0, 0.0, 1.0}, tilt * turn));
}

}  // namespace gv::analysis
