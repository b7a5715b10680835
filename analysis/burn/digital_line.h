// The 8-connected digital line between two cells, both ends included, as a
// shape's segments are burnt into a grid: a vertical run is filled from both
// ends towards the middle (its middle cell comes twice when the row
// difference is even), every other run steps one cell at a time along its
// longer axis with an integer decision value, and a decision value of
// exactly 0 takes the diagonal step.
#pragma once

#include <cstdlib>
#include <utility>
#include <vector>

namespace gv::analysis::burn {

struct Cell {
  long column;
  long row;
  bool operator==(const Cell&) const = default;
};

// Hands the cells from (x0, y0) to (x1, y1) to `emit`, in emission order,
// without collecting them: a segment between far-apart cells costs time, not
// memory.
template <class Emit>
void forEachLineCell(long x0, long y0, long x1, long y1, Emit&& emit);

// The same cells collected in `out` (appended).
inline void appendDigitalLine(long x0, long y0, long x1, long y1, std::vector<Cell>& out) {
  forEachLineCell(x0, y0, x1, y1, [&out](long x, long y) { out.push_back({x, y}); });
}

// ---- implementation ----

template <class Emit>
void forEachLineCell(long x0, long y0, long x1, long y1, Emit&& emit) {
  if (x0 == x1) {
    if (y0 > y1) std::swap(y0, y1);
    if (y0 == y1) {
      emit(x0, y0);
      return;
    }
    const long half = (y1 - y0) / 2;
    for (long k = 0; k <= half; ++k) {
      emit(x0, y0 + k);
      emit(x0, y1 - k);
    }
    return;
  }
  long dx = x1 - x0, dy = y1 - y0;
  if (std::labs(dx) >= std::labs(dy)) {
    if (dx < 0) {
      std::swap(x0, x1);
      std::swap(y0, y1);
      dx = -dx;
      dy = -dy;
    }
    const long step = dy < 0 ? -1 : 1;  // the sign of dy/dx with dx > 0
    const long a = dx, b = std::labs(dy);
    long d = 2 * b - a, x = x0, y = y0;
    emit(x, y);
    while (x < x1) {
      ++x;
      if (d < 0) {
        d += 2 * b;
      } else {
        y += step;
        d += 2 * (b - a);
      }
      emit(x, y);
    }
    return;
  }
  if (dy < 0) {
    std::swap(x0, x1);
    std::swap(y0, y1);
    dx = -dx;
    dy = -dy;
  }
  const long step = dx < 0 ? -1 : 1;
  const long a = dy, b = std::labs(dx);
  long d = 2 * b - a, x = x0, y = y0;
  emit(x, y);
  while (y < y1) {
    ++y;
    if (d < 0) {
      d += 2 * b;
    } else {
      x += step;
      d += 2 * (b - a);
    }
    emit(x, y);
  }
}

}  // namespace gv::analysis::burn
