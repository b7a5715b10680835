/*
 * Builds and combines 4 x 4 matrices held row by row in one array of 16. Each rotate method starts
 * from Identity and so discards what the matrix held; rotations are chained by multiplying
 * separate matrices. The signs suit row vectors multiplied from the left, so in a * b the rotation
 * a acts first.
 */
#include "gv/analysis/matrix.h"

#include <cmath>

namespace gv::analysis {
namespace {

// Degrees to radians as the rotations have always done it: pi is 3.14159.
double radians(int degrees) { return degrees * 3.14159 * (1.0 / 180.0); }

// Checks both indices, because a column of 4 in row 0 would otherwise land on element (1, 0).
bool inside(int row, int col) { return row >= 0 && row <= 3 && col >= 0 && col <= 3; }

}  // namespace

Matrix::Matrix() : m_{} {}

Matrix::Matrix(const Matrix& other) {
  for (int i = 0; i < 16; ++i) m_[i] = other.m_[i];
}

Matrix::~Matrix() = default;

Matrix& Matrix::operator=(const Matrix& other) {
  for (int i = 0; i < 16; ++i) m_[i] = other.m_[i];
  return *this;
}

void Matrix::Identity() {
  for (double& element : m_) element = 0.0;
  for (int i = 0; i < 4; ++i) m_[i * 4 + i] = 1.0;
}

void Matrix::set(int row, int col, double value) {
  if (inside(row, col)) m_[row * 4 + col] = value;
}

double Matrix::get(int row, int col) const { return inside(row, col) ? m_[row * 4 + col] : 0.0; }

// Turns y towards z: at 90 degrees the row vector (0, 0, 1) becomes about (0, -1, 0).
void Matrix::rotateX(int degrees) {
  const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
  Identity();
  set(1, 1, c);
  set(1, 2, s);
  set(2, 1, -s);
  set(2, 2, c);
}

void Matrix::rotateY(int degrees) {
  const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
  Identity();
  set(0, 0, c);
  set(0, 2, -s);
  set(2, 0, s);
  set(2, 2, c);
}

// The sines have the opposite signs to rotateY, so 90 degrees takes (0, 0, 1) to about (-1, 0, 0).
void Matrix::rotateMY(int degrees) {
  const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
  Identity();
  set(0, 0, c);
  set(0, 2, s);
  set(2, 0, -s);
  set(2, 2, c);
}

void Matrix::rotateZ(int degrees) {
  const double a = radians(degrees), c = std::cos(a), s = std::sin(a);
  Identity();
  set(0, 0, c);
  set(0, 1, s);
  set(1, 0, -s);
  set(1, 1, c);
}

Matrix Matrix::operator*(const Matrix& other) const {
  // Collected in a new matrix, so a = a * b reads unchanged operands throughout.
  Matrix product;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      double sum = 0.0;
      for (int k = 0; k < 4; ++k) sum += m_[r * 4 + k] * other.m_[k * 4 + c];
      product.m_[r * 4 + c] = sum;
    }
  }
  return product;
}

Matrix Matrix::operator+(const Matrix& other) const {
  Matrix sum;
  for (int i = 0; i < 16; ++i) sum.m_[i] = m_[i] + other.m_[i];
  return sum;
}

Matrix Matrix::operator-(const Matrix& other) const {
  Matrix difference;
  for (int i = 0; i < 16; ++i) difference.m_[i] = m_[i] - other.m_[i];
  return difference;
}

}  // namespace gv::analysis
