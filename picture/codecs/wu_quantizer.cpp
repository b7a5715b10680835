/*
 * Reduces a picture to at most 256 colours by cutting the colour cube into boxes. The constructor
 * bins the pixels into a histogram, turns it into cumulative tables, and then repeatedly cuts the
 * box with the largest variance where the two halves are most uniform. The tables must be complete
 * before the first cut, because every box sum is read from their corners. At the end each cell is
 * tagged with its box number, and each box holding pixels gives its mean colour to the palette.
 */
#include "wu_quantizer.h"

namespace gv::picture {
namespace {

// The first box covers cells 1 to 32 on each axis; index 0 is the plane that an exclusive lower
// bound of 0 refers to. at(1, 2, 3) is (33 + 2) * 33 + 3 = 1158.
constexpr int kSide = 33;
inline int at(int a, int b, int c) { return (a * kSide + b) * kSide + c; }

struct Box {
  int lo[3], hi[3];  // lo exclusive, hi inclusive, per axis
  int volume;
};

struct Moments {
  std::vector<int64_t> weight, sum0, sum1, sum2;
  std::vector<double> squares;
  explicit Moments(std::size_t n) : weight(n), sum0(n), sum1(n), sum2(n), squares(n) {}
};

// Volume sum of a cumulative table over the box.
template <class T>
T volume(const Box& b, const std::vector<T>& m) {
  // Inclusion and exclusion over the eight corners: a corner is subtracted when it uses an odd
  // number of lower bounds and added otherwise.
  return m[at(b.hi[0], b.hi[1], b.hi[2])] - m[at(b.hi[0], b.hi[1], b.lo[2])] - m[at(b.hi[0], b.lo[1], b.hi[2])] +
         m[at(b.hi[0], b.lo[1], b.lo[2])] - m[at(b.lo[0], b.hi[1], b.hi[2])] + m[at(b.lo[0], b.hi[1], b.lo[2])] +
         m[at(b.lo[0], b.lo[1], b.hi[2])] - m[at(b.lo[0], b.lo[1], b.lo[2])];
}

// The part of the volume sum that does not depend on the cut position
// along axis (the faces at the box's lower bound), and the part that does.
int64_t bottom(const Box& b, int axis, const std::vector<int64_t>& m) {
  switch (axis) {
    case 0:
      return -m[at(b.lo[0], b.hi[1], b.hi[2])] + m[at(b.lo[0], b.hi[1], b.lo[2])] + m[at(b.lo[0], b.lo[1], b.hi[2])] -
             m[at(b.lo[0], b.lo[1], b.lo[2])];
    case 1:
      return -m[at(b.hi[0], b.lo[1], b.hi[2])] + m[at(b.hi[0], b.lo[1], b.lo[2])] + m[at(b.lo[0], b.lo[1], b.hi[2])] -
             m[at(b.lo[0], b.lo[1], b.lo[2])];
    default:
      return -m[at(b.hi[0], b.hi[1], b.lo[2])] + m[at(b.hi[0], b.lo[1], b.lo[2])] + m[at(b.lo[0], b.hi[1], b.lo[2])] -
             m[at(b.lo[0], b.lo[1], b.lo[2])];
  }
}

// Added to bottom() for the same axis, this gives the sum over the part of the box from lo up to
// and including pos; with pos at hi it equals volume().
int64_t top(const Box& b, int axis, int pos, const std::vector<int64_t>& m) {
  switch (axis) {
    case 0:
      return m[at(pos, b.hi[1], b.hi[2])] - m[at(pos, b.hi[1], b.lo[2])] - m[at(pos, b.lo[1], b.hi[2])] +
             m[at(pos, b.lo[1], b.lo[2])];
    case 1:
      return m[at(b.hi[0], pos, b.hi[2])] - m[at(b.hi[0], pos, b.lo[2])] - m[at(b.lo[0], pos, b.hi[2])] +
             m[at(b.lo[0], pos, b.lo[2])];
    default:
      return m[at(b.hi[0], b.hi[1], pos)] - m[at(b.hi[0], b.lo[1], pos)] - m[at(b.lo[0], b.hi[1], pos)] +
             m[at(b.lo[0], b.lo[1], pos)];
  }
}

// Sum of squared distances from the box's mean colour, not divided by the pixel count. For values
// 10 and 30 on one axis it is 1000 - 40 * 40 / 2 = 200. The box must hold pixels, or the division
// is by zero; the constructor calls this only on halves of a successful cut, which are never
// empty.
double variance(const Box& b, const Moments& m) {
  const double d0 = static_cast<double>(volume(b, m.sum0));
  const double d1 = static_cast<double>(volume(b, m.sum1));
  const double d2 = static_cast<double>(volume(b, m.sum2));
  const double xx = volume(b, m.squares);
  return xx - (d0 * d0 + d1 * d1 + d2 * d2) / static_cast<double>(volume(b, m.weight));
}

// The best cut along axis: the position maximising the sum over both halves
// of |sum|^2 / weight, skipping cuts that leave a half empty. cut is -1
// when there is none.
double maximize(const Box& b, int axis, int first, int last, int& cut, const int64_t whole[3], int64_t wholeWeight,
                const Moments& m) {
  // These terms do not change with the cut position, so they are computed once and each step of
  // the loop needs only the four top() sums.
  const int64_t base0 = bottom(b, axis, m.sum0), base1 = bottom(b, axis, m.sum1), base2 = bottom(b, axis, m.sum2);
  const int64_t baseW = bottom(b, axis, m.weight);
  double best = 0.0;
  cut = -1;
  for (int i = first; i < last; ++i) {
    double h0 = static_cast<double>(base0 + top(b, axis, i, m.sum0));
    double h1 = static_cast<double>(base1 + top(b, axis, i, m.sum1));
    double h2 = static_cast<double>(base2 + top(b, axis, i, m.sum2));
    const int64_t hw = baseW + top(b, axis, i, m.weight);
    if (hw == 0) continue;
    double value = (h0 * h0 + h1 * h1 + h2 * h2) / static_cast<double>(hw);
    h0 = static_cast<double>(whole[0]) - h0;
    h1 = static_cast<double>(whole[1]) - h1;
    h2 = static_cast<double>(whole[2]) - h2;
    const int64_t rest = wholeWeight - hw;
    if (rest == 0) continue;
    // The sum of squares is the same for every cut, so the largest value here means the least
    // variance left in the halves. Separating 10 from 30 gives 100 + 900 = 1000, against 800 for
    // the pair uncut.
    value += (h0 * h0 + h1 * h1 + h2 * h2) / static_cast<double>(rest);
    if (value > best) {
      best = value;
      cut = i;
    }
  }
  return best;
}

int boxVolume(const Box& b) { return (b.hi[0] - b.lo[0]) * (b.hi[1] - b.lo[1]) * (b.hi[2] - b.lo[2]); }

// Splits a into a and b; false when a cannot be split.
bool cut(Box& a, Box& b, const Moments& m) {
  const int64_t whole[3] = {volume(a, m.sum0), volume(a, m.sum1), volume(a, m.sum2)};
  const int64_t wholeWeight = volume(a, m.weight);
  int cuts[3];
  double best[3];
  // The range runs from lo + 1 to hi - 1, so both halves keep at least one layer of cells.
  for (int axis = 0; axis < 3; ++axis)
    best[axis] = maximize(a, axis, a.lo[axis] + 1, a.hi[axis], cuts[axis], whole, wholeWeight, m);
  int axis;
  if (best[0] >= best[1] && best[0] >= best[2]) {
    axis = 0;
    // Checking axis 0 is enough: ties go to it, so another axis is chosen only with a best above
    // 0, which implies a valid cut.
    if (cuts[0] < 0) return false;
  } else if (best[1] >= best[0] && best[1] >= best[2]) {
    axis = 1;
  } else {
    axis = 2;
  }
  // b starts as a copy because the halves share the bounds of the other two axes. With bounds 0
  // and 32 and a cut at 12, a keeps cells 1 to 12 and b gets 13 to 32.
  b = a;
  a.hi[axis] = cuts[axis];
  b.lo[axis] = cuts[axis];
  a.volume = boxVolume(a);
  b.volume = boxVolume(b);
  return true;
}

}  // namespace

WuQuantizer::WuQuantizer(const Pixels& pixels, int maxColors) : tag_(kCells, 0) {
  if (maxColors < 1) maxColors = 1;
  // Tags are stored as uint8_t, which can number no more than 256 boxes.
  if (maxColors > 256) maxColors = 256;
  Moments m(kCells);

  // Histogram: per cell the count, the sums of each axis and of squares.
  const uint8_t* p = pixels.bgr.data();
  for (std::size_t i = 0, n = pixels.pixelCount(); i < n; ++i, p += 3) {
    const int cell = cellOf(p);
    ++m.weight[cell];
    m.sum0[cell] += p[0];
    m.sum1[cell] += p[1];
    m.sum2[cell] += p[2];
    m.squares[cell] += static_cast<double>(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
  }

  // Cumulative moments: each cell then holds the sums over the box from the
  // origin to it.
  for (int a = 1; a < kSide; ++a) {
    int64_t areaW[kSide] = {}, area0[kSide] = {}, area1[kSide] = {}, area2[kSide] = {};
    double areaSq[kSide] = {};
    for (int b = 1; b < kSide; ++b) {
      int64_t lineW = 0, line0 = 0, line1 = 0, line2 = 0;
      double lineSq = 0;
      for (int c = 1; c < kSide; ++c) {
        const int i = at(a, b, c), below = at(a - 1, b, c);
        // line sums the current row up to c, and area sums the rows up to b within this plane;
        // adding the finished cell of the plane below gives the whole box. The cell's own count
        // must be read before it is overwritten in place.
        lineW += m.weight[i];
        line0 += m.sum0[i];
        line1 += m.sum1[i];
        line2 += m.sum2[i];
        lineSq += m.squares[i];
        areaW[c] += lineW;
        area0[c] += line0;
        area1[c] += line1;
        area2[c] += line2;
        areaSq[c] += lineSq;
        m.weight[i] = m.weight[below] + areaW[c];
        m.sum0[i] = m.sum0[below] + area0[c];
        m.sum1[i] = m.sum1[below] + area1[c];
        m.sum2[i] = m.sum2[below] + area2[c];
        m.squares[i] = m.squares[below] + areaSq[c];
      }
    }
  }

  std::vector<Box> boxes(static_cast<std::size_t>(maxColors));
  std::vector<double> var(static_cast<std::size_t>(maxColors), 0.0);
  boxes[0] = Box{{0, 0, 0}, {32, 32, 32}, 32 * 32 * 32};
  int count = maxColors;
  int next = 0;
  for (int i = 1; i < count; ++i) {
    if (cut(boxes[next], boxes[i], m)) {
      // A box of one cell cannot be cut, so its variance is set to 0 to keep it from being chosen.
      var[next] = boxes[next].volume > 1 ? variance(boxes[next], m) : 0.0;
      var[i] = boxes[i].volume > 1 ? variance(boxes[i], m) : 0.0;
    } else {
      // The box stays whole and is not picked again. Stepping i back lets the next round try
      // another box for the same slot, and keeps the search below to boxes that exist.
      var[next] = 0.0;
      --i;
    }
    next = 0;
    double largest = var[0];
    for (int k = 1; k <= i; ++k) {
      if (var[k] > largest) {
        largest = var[k];
        next = k;
      }
    }
    // No box is left worth cutting, so the picture gets fewer colours than asked for; i is the
    // last box in use.
    if (largest <= 0.0) {
      count = i + 1;
      break;
    }
  }
  boxes_ = count;

  for (int k = 0; k < count; ++k) {
    const Box& b = boxes[k];
    for (int a = b.lo[0] + 1; a <= b.hi[0]; ++a)
      for (int c1 = b.lo[1] + 1; c1 <= b.hi[1]; ++c1)
        for (int c2 = b.lo[2] + 1; c2 <= b.hi[2]; ++c2) tag_[at(a, c1, c2)] = static_cast<uint8_t>(k);
    const int64_t weight = volume(b, m.weight);
    // Zero only when the picture has no pixels, since a cut never leaves a half empty.
    if (weight) {
      // Integer division rounds the mean down: values 10 and 15 give 25 / 2 = 12.
      palette_[k] = {static_cast<uint8_t>(volume(b, m.sum0) / weight), static_cast<uint8_t>(volume(b, m.sum1) / weight),
                     static_cast<uint8_t>(volume(b, m.sum2) / weight)};
    }
  }
}

}  // namespace gv::picture
