// A 4 x 4 matrix of doubles (row-major) with rotations about the coordinate
// axes: the light direction of hillshading is (0, 0, 1) rotated by
// rotateX(elevation) x rotateMY(azimuth). Exported for native clients.
//
// Angles are whole degrees turned into radians with pi taken as 3.14159, so
// rotateZ(90) has cosines of about 1.3e-6 rather than 0: light vectors and
// the images shaded with them depend on that value.
#pragma once

#include "gv/analysis/export.h"

namespace gv::analysis {

class GV_ANALYSIS_API Matrix {
 public:
  Matrix();  // all elements 0
  Matrix(const Matrix& other);
  ~Matrix();
  // A plain copy of other's elements.
  Matrix& operator=(const Matrix& other);

  // All elements 0, then the diagonal 1.
  void Identity();
  // Stores the element when 0 <= row, col <= 3; otherwise does nothing.
  void set(int row, int col, double value);
  // The element, or 0 when an index lies outside 0..3.
  double get(int row, int col) const;

  // Each becomes a rotation by a whole number of degrees (from the identity).
  void rotateX(int degrees);
  void rotateY(int degrees);
  void rotateMY(int degrees);  // about y in the opposite sense of rotateY
  void rotateZ(int degrees);

  // result(r, c) = sum over k of this(r, k) * other(k, c).
  Matrix operator*(const Matrix& other) const;
  Matrix operator+(const Matrix& other) const;
  Matrix operator-(const Matrix& other) const;

 private:
  double m_[16];
};

}  // namespace gv::analysis
