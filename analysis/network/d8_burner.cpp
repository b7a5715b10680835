#include "network/d8_burner.h"

#include <algorithm>
#include <cmath>

#include "d8/d8_code.h"
#include "gv/platform/variant.h"
#include "network/repeated_sum.h"

namespace gv::analysis::network {

namespace {

int signOf(long long v) { return (v > 0) - (v < 0); }

// The least k in [0, n) for which `reached(k)` holds, n when none does;
// reached must hold from some k on.
template <class Reached>
std::uint64_t firstReached(std::uint64_t n, Reached reached) {
  std::uint64_t low = 0, high = n;
  while (low < high) {
    const std::uint64_t mid = low + (high - low) / 2;
    if (reached(mid))
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

}  // namespace

D8Burner::D8Burner(IgvGrid* grid, double c)
    : grid_(grid), cells_(grid), c_(c), s_(c / 30), h_(c / 2 - c / 30) {}

D8Burner::PathEntry D8Burner::cellOf(double x, double y, double length) const {
  LONG column = 0, row = 0;
  cells_.locate(x, y, column, row);
  return {row, column, length};
}

D8Burner::Outcome D8Burner::burn(const std::vector<Point3>& points, const Between& between) {
  if (points.empty()) return Outcome::kBurnt;
  path_.clear();
  path_.push_back(cellOf(points.front().x, points.front().y, c_));
  where_.clear();
  where_.record(path_.back().row, path_.back().column, 0);
  const std::size_t steps = points.size() - 1;
  for (std::size_t i = 0; i < steps; ++i) {
    sampleStep(points[i], points[i + 1]);
    if (tooFine_) return Outcome::kTooFine;
    if (work_ >= (std::uint64_t{1} << 16)) {
      work_ = 0;
      if (!between(i + 1, steps)) return Outcome::kStopped;
    }
  }
  const PathEntry last = cellOf(points.back().x, points.back().y, c_);
  if (same(path_.back(), last))
    path_.back().length = c_;
  else
    path_.push_back(last);
  write();
  return Outcome::kBurnt;
}

void D8Burner::sample(double x, double y) {
  const PathEntry cell = cellOf(x, y, s_);
  if (same(path_.back(), cell)) {
    path_.back().length += s_;
    return;
  }
  // The path holds each cell once while it is sampled, so the index
  // where the cell was last added is where it is, unless a cut took it.
  const std::size_t k = where_.find(cell.row, cell.column);
  if (k < path_.size() && same(path_[k], cell)) {
    const double length = path_[k].length + s_;
    path_.resize(k);
    path_.push_back({cell.row, cell.column, length});
    return;
  }
  where_.record(cell.row, cell.column, path_.size());
  path_.push_back(cell);
}

// Samples a step at t = 0, s, 2s, ... while t < limit; the coordinate
// that moves by a whole sample is v = v0, v0 + sv, ... (each the sum of
// the one before and sv, as a plain loop has them) and pointAt(v) is the
// sample's (x, y). Within a step both coordinates move one way (each is
// the previous plus a constant, or a constant times and plus one of
// those, and rounding keeps the order), so the cells' columns and rows do
// too: the samples of a run that stay in the cell of the sample before it
// come first, and once one leaves that cell no later one returns. With
// `runs` the run's last sample tells whether all stay (then they only add
// their lengths), else halving finds the first to leave; without, every
// sample goes on its own.
template <class PointAt>
void D8Burner::sampleAlong(double v, double sv, double limit, bool runs, PointAt pointAt) {
  constexpr int kRun = 16;
  if (!(0 < limit)) return;
  if (cells_.fromHeader() && !(limit / s_ <= static_cast<double>(kLongStep)))
    return sampleLongStep(v, sv, limit, pointAt);
  work_ += static_cast<std::uint64_t>(std::min(limit / s_, 0x1p62));
  if (!runs) {
    for (double t = 0; t < limit; t += s_, v += sv) sample(pointAt(v));
    return;
  }
  double t = 0;
  sample(pointAt(v));  // the first sample has none before it in this step
  t += s_;
  v += sv;
  // Each sample's v, t after it, and its cell's length if it stays there.
  double at[kRun], after[kRun], length[kRun];
  while (t < limit) {
    int n = 0;
    double runT = t, grown = path_.back().length;
    for (; n < kRun && runT < limit; ++n) {
      at[n] = v;
      v += sv;
      runT += s_;
      after[n] = runT;
      grown += s_;
      length[n] = grown;
    }
    const auto stays = [&](int k) {
      const auto [x, y] = pointAt(at[k]);
      return same(path_.back(), cellOf(x, y, s_));
    };
    int leaves = n;  // the first sample in another cell
    if (!stays(n - 1)) {
      int low = 0, high = n - 1;
      while (low < high) {
        const int mid = (low + high) / 2;
        if (stays(mid))
          low = mid + 1;
        else
          high = mid;
      }
      leaves = low;
    }
    if (leaves > 0) path_.back().length = length[leaves - 1];
    if (leaves < n) {
      sample(pointAt(at[leaves]));
      v = leaves + 1 < n ? at[leaves + 1] : v;
      t = after[leaves];
    } else {
      t = after[n - 1];
    }
  }
}

// A long step, its samples counted by index: sample k lies at v0 after k
// additions of sv (repeatedSum gives that double without making them).
// Its cells move one way in each coordinate (see sampleAlong; with the
// cells from the header this holds for every step, as a quotient that is
// not finite is so for all of the step's samples), so the samples within
// kMargin cells of the grid are one run of indices, found by halving.
// Those are followed with the kApproach before them, so that a line
// coming back toward the grid is in the path as it was, and the step's
// last kApproach when the step ends near enough for them to be the next
// step's approach; the samples in between lie further out and are left out
// when there are more than kApproach of them.
template <class PointAt>
void D8Burner::sampleLongStep(double v0, double sv, double limit, PointAt pointAt) {
  const auto passes = passesBelow(s_, limit);
  if (!passes) {
    tooFine_ = true;
    return;
  }
  const std::uint64_t n = *passes;  // at least 1: t = 0 is below limit
  const auto cellAt = [&](std::uint64_t k) {
    const auto [x, y] = pointAt(repeatedSum(v0, sv, k));
    return cellOf(x, y, s_);
  };
  // The cells near the grid; a sample has entered them once it is past their
  // near edge on both axes (in the way its cells move), and left them once
  // it is past a far edge on either: both hold from some index on.
  const long long lowColumn = -kMargin, highColumn = cells_.columns() - 1LL + kMargin;
  const long long lowRow = -kMargin, highRow = cells_.rows() - 1LL + kMargin;
  const PathEntry first = cellAt(0), last = cellAt(n - 1);
  const bool columnsRise = last.column >= first.column, rowsRise = last.row >= first.row;
  // A step whose first and last cells lie beyond one edge has none near it.
  const bool beyondAnEdge = (first.column < lowColumn && last.column < lowColumn) ||
                            (first.column > highColumn && last.column > highColumn) ||
                            (first.row < lowRow && last.row < lowRow) || (first.row > highRow && last.row > highRow);
  const std::uint64_t nearBegin = beyondAnEdge ? n : firstReached(n, [&](std::uint64_t k) {
    const PathEntry e = cellAt(k);
    return (columnsRise ? e.column >= lowColumn : e.column <= highColumn) &&
           (rowsRise ? e.row >= lowRow : e.row <= highRow);
  });
  const std::uint64_t nearEnd = beyondAnEdge ? n : firstReached(n, [&](std::uint64_t k) {
    const PathEntry e = cellAt(k);
    return (columnsRise ? e.column > highColumn : e.column < lowColumn) ||
           (rowsRise ? e.row > highRow : e.row < lowRow);
  });

  // The step's last samples are the approach of the next step when the step
  // ends within kApproach samples (as many cell lengths, so as many cells on
  // either axis) of the cells near the grid.
  constexpr long long kApproachCells = kApproach / 30 + 1;
  const bool endsNear = last.column >= lowColumn - kApproachCells && last.column <= highColumn + kApproachCells &&
                        last.row >= lowRow - kApproachCells && last.row <= highRow + kApproachCells;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> kept;
  if (nearBegin < nearEnd) kept.emplace_back(nearBegin > kApproach ? nearBegin - kApproach : 0, nearEnd);
  if (endsNear) kept.emplace_back(n > kApproach ? n - kApproach : 0, n);
  if (!kept.empty() && kept.front().first <= kApproach) kept.front().first = 0;
  if (kept.size() == 2 && kept[1].first <= kept[0].second + kApproach) {
    kept[0].second = n;
    kept.pop_back();
  }
  for (const auto& [begin, end] : kept) {
    work_ += end - begin;
    walk(begin, end, repeatedSum(v0, sv, begin), sv, pointAt);
  }
}

// Samples k .. end - 1 of a step, v being sample k's coordinate: the runs
// of sampleAlong, and once a cell has kept its samples for a few runs, ever
// longer strides through it.
template <class PointAt>
void D8Burner::walk(std::uint64_t k, std::uint64_t end, double v, double sv, PointAt pointAt) {
  constexpr int kRun = 16, kRunsBeforeStrides = 4;
  sample(pointAt(v));
  ++k;
  v += sv;
  int stayed = 0;  // whole runs in a row that stayed in the path's last cell
  double at[kRun], length[kRun];
  while (k < end) {
    if (stayed >= kRunsBeforeStrides) {
      stride(k, end, v, sv, pointAt);
      stayed = 0;
      continue;
    }
    const int n = static_cast<int>(std::min<std::uint64_t>(kRun, end - k));
    double next = v, grown = path_.back().length;
    for (int i = 0; i < n; ++i) {
      at[i] = next;
      next += sv;
      grown += s_;
      length[i] = grown;
    }
    const auto stays = [&](int i) {
      const auto [x, y] = pointAt(at[i]);
      return same(path_.back(), cellOf(x, y, s_));
    };
    int leaves = n;
    if (!stays(n - 1)) leaves = static_cast<int>(firstReached(n, [&](std::uint64_t i) { return !stays(int(i)); }));
    if (leaves > 0) path_.back().length = length[leaves - 1];
    if (leaves < n) {
      sample(pointAt(at[leaves]));
      k += static_cast<std::uint64_t>(leaves) + 1;
      v = leaves + 1 < n ? at[leaves + 1] : next;
      stayed = 0;
    } else {
      k += static_cast<std::uint64_t>(n);
      v = next;
      ++stayed;
    }
  }
}

// From sample k on (coordinate v), the samples that stay in the path's last
// cell, found by strides that double and a halving in the last one; they
// only add their lengths. Leaves k and v at the first sample that leaves
// (sampled) or at end.
template <class PointAt>
void D8Burner::stride(std::uint64_t& k, std::uint64_t end, double& v, double sv, PointAt pointAt) {
  const PathEntry cell = path_.back();
  const auto staysAt = [&](double at) {
    const auto [x, y] = pointAt(at);
    return same(cell, cellOf(x, y, s_));
  };
  std::uint64_t staying = 0, span = 64;
  double at = v;  // sample k + staying
  while (k + staying < end) {
    const std::uint64_t ahead = std::min(span, end - (k + staying));
    const double last = repeatedSum(at, sv, ahead - 1);
    if (staysAt(last)) {
      staying += ahead;
      at = last + sv;
      span *= 2;
      continue;
    }
    const std::uint64_t leaves =
        firstReached(ahead - 1, [&](std::uint64_t i) { return !staysAt(repeatedSum(at, sv, i)); });
    staying += leaves;
    at = repeatedSum(at, sv, leaves);
    break;
  }
  path_.back().length = repeatedSum(path_.back().length, s_, staying);
  k += staying;
  v = at;
  if (k < end) {
    sample(pointAt(v));
    ++k;
    v += sv;
  }
}

void D8Burner::sampleStep(const Point3& a, const Point3& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  // A step to or from a point at infinity lies in no cell, and sampling it
  // would never end.
  if (!std::isfinite(dx) || !std::isfinite(dy)) return;
  const double sx = dx > 0 ? s_ : -s_, sy = dy > 0 ? s_ : -s_;
  // Runs need cells that follow the coordinates in order: a finite header
  // and line, where no sample's cell comes from a NaN.
  const bool runs = cells_.placesInOrder();
  if (dx == 0) {
    const double x = a.x;
    sampleAlong(a.y, sy, std::fabs(dy), runs, [x](double y) { return std::pair{x, y}; });
    return;
  }
  const double m = dy / dx, intercept = a.y - m * a.x;
  const bool lineRuns = runs && std::isfinite(m) && std::isfinite(intercept);
  if (std::fabs(dx) <= std::fabs(dy))
    sampleAlong(a.y, sy, std::fabs(dy), lineRuns,
                [m, intercept](double y) { return std::pair{(y - intercept) / m, y}; });
  else
    sampleAlong(a.x, sx, std::fabs(dx), lineRuns,
                [m, intercept](double x) { return std::pair{x, m * x + intercept}; });
}

void D8Burner::write() {
  std::size_t prev = 0;
  bool first = true;
  for (std::size_t k = 1; k < path_.size(); ++k) {
    const PathEntry& e = path_[k];
    if (e.length < h_) continue;
    // A cell outside the grid is never read or written (either would leave
    // code 1 on the grid), but it is the cell before the next one.
    const bool inside = cells_.inGrid(e.column, e.row);
    if (first) {
      first = false;
      // Where a segment runs inside its parent's cells, the parent's code
      // stays: the segment joins there.
      bool known = !inside;
      if (inside) {
        VARIANT held;
        VariantInit(&held);
        grid_->get_Value(e.column, e.row, &held);
        VARIANT asLong;
        VariantInit(&asLong);
        known = SUCCEEDED(VariantChangeType(&asLong, &held, 0, VT_I4)) && asLong.lVal != d8::kNone;
        VariantClear(&held);
      }
      if (known) {
        prev = k;
        continue;
      }
    }
    if (inside) {
      const PathEntry& p = path_[prev];
      // Far cells are clamped to a LONG: their difference needs 64 bits.
      const int code = d8::codeOf(signOf(static_cast<long long>(p.column) - e.column),
                                  signOf(static_cast<long long>(p.row) - e.row));
      grid_->put_Value(e.column, e.row, *gv::platform::Variant::fromShort(static_cast<SHORT>(code)).get());
    }
    prev = k;
  }
}

}  // namespace gv::analysis::network
