// The exported Matrix as a native client links it.
#include <gtest/gtest.h>

#include <cmath>

#include "gv/analysis/matrix.h"

namespace {

using gv::analysis::Matrix;

// Fills the cells row by row with 1 to 16, so no cell starts at 0 and only (0, 0) starts at 1; a
// cell that an operation fails to overwrite therefore shows.
Matrix numbered() {
  Matrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m.set(r, c, r * 4 + c + 1);
  return m;
}

TEST(Matrix, StartsZeroAndIgnoresIndicesOutside) {
  Matrix m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.get(r, c), 0.0);
  m.set(-1, 0, 5);
  m.set(0, 4, 5);
  m.set(4, 4, 5);
  m.set(3, 3, 7);
  EXPECT_EQ(m.get(3, 3), 7.0);
  EXPECT_EQ(m.get(4, 0), 0.0);
  EXPECT_EQ(m.get(0, -1), 0.0);
  // Reads outside the matrix give 0 anyway, so a stray write shows only in the sum of the sixteen
  // real cells: 7 from (3, 3) and nothing else.
  double sum = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) sum += m.get(r, c);
  EXPECT_EQ(sum, 7.0) << "out-of-range set wrote somewhere";
}

TEST(Matrix, IdentityClearsTheRest) {
  Matrix m = numbered();
  m.Identity();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m.get(r, c), r == c ? 1.0 : 0.0);
}

TEST(Matrix, RotationsUseFiveDecimalPi) {
  Matrix z;
  z.rotateZ(90);
  // cos(90 * 3.14159 / 180), not 0.
  EXPECT_NEAR(z.get(0, 0), 1.3267948966e-6, 1e-15);
  EXPECT_NEAR(z.get(1, 1), 1.3267948966e-6, 1e-15);
  // The sine falls short of 1 by about half the cosine squared, some 8.8e-13, which the 1e-12
  // tolerance just covers.
  EXPECT_NEAR(z.get(0, 1), 1.0, 1e-12);
  EXPECT_NEAR(z.get(1, 0), -1.0, 1e-12);
  EXPECT_EQ(z.get(2, 2), 1.0);
  EXPECT_EQ(z.get(3, 3), 1.0);

  struct Case {
    void (Matrix::*rotate)(int);
    int sinRow, sinCol;  // where +sin goes
    int minusRow, minusCol;
    int cosA, cosB;  // the diagonal index pair that holds cos
  };
  const Case cases[] = {
      {&Matrix::rotateX, 1, 2, 2, 1, 1, 2},
      {&Matrix::rotateY, 2, 0, 0, 2, 0, 2},
      {&Matrix::rotateMY, 0, 2, 2, 0, 0, 2},
      {&Matrix::rotateZ, 0, 1, 1, 0, 0, 1},
  };
  // The sines and cosines below are compared exactly, so the order of the multiplications matters:
  // dividing by 180 instead could change the last bit.
  const double a = 30 * 3.14159 * (1.0 / 180.0);
  for (const Case& c : cases) {
    Matrix m = numbered();
    (m.*c.rotate)(30);
    EXPECT_EQ(m.get(c.sinRow, c.sinCol), std::sin(a));
    EXPECT_EQ(m.get(c.minusRow, c.minusCol), -std::sin(a));
    EXPECT_EQ(m.get(c.cosA, c.cosA), std::cos(a));
    EXPECT_EQ(m.get(c.cosB, c.cosB), std::cos(a));
    // Two cells hold cos and two hold plus or minus sin, none of them 0 or 1 at 30 degrees; that
    // leaves two diagonal ones and 16 - 6 = 10 zeros.
    int ones = 0, zeros = 0;
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) {
        if (m.get(r, col) == 1.0) ++ones;
        if (m.get(r, col) == 0.0) ++zeros;
      }
    EXPECT_EQ(ones, 2) << "the rest starts from the identity";
    EXPECT_EQ(zeros, 10);
  }
}

TEST(Matrix, ArithmeticLeavesOperandsAlone) {
  const Matrix a = numbered();
  Matrix b;
  b.Identity();
  b.set(0, 1, 2.0);
  // With 2 at (0, 1) of an identity, a * b adds twice column 0 to column 1, while b * a adds twice
  // row 1 to row 0.
  const Matrix product = a * b;
  // Row 0 of a is 1 2 3 4; times b: column 1 = 1 * 2 + 2 * 1.
  EXPECT_EQ(product.get(0, 0), 1.0);
  EXPECT_EQ(product.get(0, 1), 4.0);
  EXPECT_EQ(product.get(3, 1), 13.0 * 2 + 14.0);
  EXPECT_EQ((b * a).get(0, 0), 1.0 + 2.0 * 5.0);  // not commutative
  EXPECT_EQ((a + b).get(0, 1), 4.0);
  EXPECT_EQ((a - b).get(0, 1), 0.0);
  EXPECT_EQ((a - b).get(1, 1), 5.0);
  EXPECT_EQ(a.get(0, 1), 2.0);
  EXPECT_EQ(b.get(0, 1), 2.0);

  Matrix copy(a);
  Matrix assigned;
  assigned = b;
  EXPECT_EQ(copy.get(2, 3), 12.0);
  EXPECT_EQ(assigned.get(0, 1), 2.0) << "assignment copies";
  EXPECT_EQ(assigned.get(3, 3), 1.0);
}

}  // namespace
