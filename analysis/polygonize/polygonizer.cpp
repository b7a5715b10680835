#include "polygonize/polygonizer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "d8/d8_code.h"
#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "polygonize/byte_lanes.h"
#include "polygonize/working_codes.h"

namespace gv::analysis::polygonize {
namespace {

namespace d8 = gv::analysis::d8;

struct XY {
  long x, y;
};

// The working grid is (2 cols + 1) x (2 rows + 1) codes with a margin of one
// no-data cell around it, so that the neighbours of every cell can be read
// without a bounds check: a read outside the grid gives no-data, as Value
// does, and nothing is ever written there (no rule writes a no-data cell).
// The class codes have the same margin for the corner test of thinning.
template <class Code>
class WorkingCells final : public Polygonizer {
 public:
  WorkingCells(gv::frame::CommonState& state, long cols, long rows, std::vector<std::int32_t>&& codes,
               const CellCodes& table, Connections& connections)
      : state_(state), table_(table), connections_(connections), cols_(cols), rows_(rows), width_(2 * cols + 1),
        height_(2 * rows + 1), stride_(static_cast<std::size_t>(width_) + 2), inStride_(static_cast<std::size_t>(cols) + 2) {
    input_.assign(inStride_ * (static_cast<std::size_t>(rows) + 2), static_cast<Code>(kNodata));
    for (long r = 0; r < rows; ++r) {
      const std::int32_t* from = codes.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(cols);
      Code* to = &input_[inIndex(0, r)];
      for (long c = 0; c < cols; ++c) to[c] = static_cast<Code>(from[c]);
    }
    std::vector<std::int32_t>().swap(codes);
    work_.assign(stride_ * (static_cast<std::size_t>(height_) + 2), static_cast<Code>(kNodata));
    offsets_[0] = 1;
    offsets_[1] = -static_cast<std::ptrdiff_t>(stride_);
    offsets_[2] = -1;
    offsets_[3] = static_cast<std::ptrdiff_t>(stride_);
  }

  void expand() override {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Expanding Grid");
    const std::size_t s = stride_;
    Code* w = work_.data();
    for (long r = rows_ - 1; r >= 0; --r) {
      const Code* in = &input_[inIndex(0, r)];
      std::size_t i = index(1, 2 * r + 1);
      for (long c = 0; c < cols_; ++c, i += 2) {
        const Code v = in[c];
        if (w[i] == kNodata) w[i] = v;
        edgeRule(w[i + 1], v);
        cornerRule(i + 1 + s, v);
        edgeRule(w[i + s], v);
        cornerRule(i - 1 + s, v);
        edgeRule(w[i - 1], v);
        cornerRule(i - 1 - s, v);
        edgeRule(w[i - s], v);
        cornerRule(i + 1 - s, v);
      }
      progress.announce(static_cast<int>(100 * (rows_ - 1 - r) / rows_));
    }
  }

  bool markBorders() override {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Marking Borders");
    // No rule of this pass writes no-data or writes over it, so which rows
    // hold no-data is known before it starts; a cell whose row and
    // neighbouring rows hold none cannot touch it.
    std::vector<char> rowHasNodata(static_cast<std::size_t>(height_));
    for (long y = 0; y < height_; ++y) {
      const Code* row = &work_[index(0, y)];
      rowHasNodata[static_cast<std::size_t>(y)] = std::find(row, row + width_, static_cast<Code>(kNodata)) != row + width_;
    }
    Code* w = work_.data();
    const std::size_t s = stride_;
    for (long y = 0; y < height_; ++y) {
      const bool frameRow = y == 0 || y == height_ - 1;
      const bool nearNodata = !frameRow && (rowHasNodata[static_cast<std::size_t>(y - 1)] ||
                                            rowHasNodata[static_cast<std::size_t>(y)] ||
                                            rowHasNodata[static_cast<std::size_t>(y + 1)]);
      std::size_t i = index(0, y);
      for (long x = 0; x < width_; ++x, ++i) {
        if constexpr (sizeof(Code) == 1) {
          // Away from no-data and the frame only double borders and
          // junctions are of interest: eight cells at a time, with the ten
          // columns around them in the rows above, here and below.
          if (!frameRow && x > 0 && x + 8 < width_) {
            const std::uint64_t word = loadLanes(w + i);
            const std::uint64_t nodata = lanesOf(static_cast<Code>(kNodata));
            const bool near = nearNodata && (anyLaneIs(loadLanes(w + i - s - 1), nodata) ||
                                             anyLaneIs(loadLanes(w + i - s + 1), nodata) ||
                                             anyLaneIs(loadLanes(w + i - 1), nodata) ||
                                             anyLaneIs(loadLanes(w + i + 1), nodata) ||
                                             anyLaneIs(loadLanes(w + i + s - 1), nodata) ||
                                             anyLaneIs(loadLanes(w + i + s + 1), nodata));
            if (!near && !anyLaneIs(word, lanesOf(static_cast<Code>(kDoubleBorder))) &&
                !anyLaneIs(word, lanesOf(static_cast<Code>(kJunction)))) {
              x += 7;
              i += 7;
              continue;
            }
          }
        }
        const Code v = w[i];
        if (v == kNodata) continue;
        if (frameRow || x == 0 || x == width_ - 1 || v == kDoubleBorder) {
          w[i] = kBorder;
        } else if (v == kJunction) {
          if (!connections_.present() || connections_.value((x - 1) / 2, (y - 1) / 2) == connections_.nodata()) {
            state_.recordError(gv::frame::kConcaveNeedsConnectionGrid);
            return false;
          }
        } else if (nearNodata && touches(i, static_cast<Code>(kNodata))) {
          w[i] = (x % 2 == 0 && y % 2 == 0 && diagonalTest(i)) ? kJunction : kBorder;
        }
      }
      progress.announce(static_cast<int>(100 * y / height_));
      if (!connectionsUnchanged()) return false;
    }
    return true;
  }

  bool createPolygons(PolygonSink& sink) override {
    gv::frame::ObjectProgress progress(state_, "Polygon Creation: Creating Polygons");
    for (long r = rows_ - 1; r >= 0; --r) {
      for (long c = 0; c < cols_; ++c) {
        const long X = 2 * c + 1, Y = 2 * r + 1;
        const Code v = work_[index(X, Y)];
        if (v < 0) continue;
        const std::size_t start = index(X, Y + 1);
        borderPass(v, start);
        flood(v, static_cast<Code>(kCurrentRegion), start);
        trace({X, Y + 1});
        flood(static_cast<Code>(kCurrentRegion), static_cast<Code>(kNodata), start);
        if (ring_.size() > 3 && !writePolygon(sink, table_.valueOf(v))) return false;
      }
      progress.announce(static_cast<int>(100 * (rows_ - 1 - r) / rows_));
      if (!connectionsUnchanged()) return false;
    }
    return true;
  }

 private:
  // Looked at after each report (the only place a callback runs).
  bool connectionsUnchanged() {
    if (!connections_.present() || connections_.unchanged()) return true;
    state_.recordError(gv::frame::kUnrecoverableError);
    return false;
  }
  std::size_t index(long x, long y) const {
    return static_cast<std::size_t>(y + 1) * stride_ + static_cast<std::size_t>(x + 1);
  }
  std::size_t inIndex(long c, long r) const {
    return static_cast<std::size_t>(r + 1) * inStride_ + static_cast<std::size_t>(c + 1);
  }
  // The eight neighbours of i.
  template <class F>
  void forNeighbours(std::size_t i, F&& f) const {
    const std::size_t s = stride_;
    f(i - s - 1);
    f(i - s);
    f(i - s + 1);
    f(i - 1);
    f(i + 1);
    f(i + s - 1);
    f(i + s);
    f(i + s + 1);
  }
  bool touches(std::size_t i, Code v) const {
    const Code* w = work_.data();
    const std::size_t s = stride_;
    return w[i - s - 1] == v || w[i - s] == v || w[i - s + 1] == v || w[i - 1] == v || w[i + 1] == v ||
           w[i + s - 1] == v || w[i + s] == v || w[i + s + 1] == v;
  }

  static void edgeRule(Code& e, Code v) {
    if (e == kNodata || e == v) e = v;
    else if (e >= 0) e = kBorder;
  }
  void cornerRule(std::size_t i, Code v) {
    Code& e = work_[i];
    if (e == kNodata || e == v) e = v;
    else if (e >= 0) e = kBorder;
    else if (e == kBorder) e = kDoubleBorder;
    else if (e == kDoubleBorder) e = diagonalTest(i) ? kJunction : kBorder;
  }
  // The two cells of one diagonal of the corner i are equal and both cells
  // of the other differ from them.
  bool diagonalTest(std::size_t i) const {
    const std::size_t s = stride_;
    const Code a = work_[i - s - 1], b = work_[i + s + 1], c = work_[i - s + 1], d = work_[i + s - 1];
    return (a == b && c != a && d != a) || (c == d && a != c && b != c);
  }

  // The border cells reachable from start through border cells that touch
  // a cell of v become current border. A cell waiting in the work list is
  // marked as such, so each is listed once; one that turns out not to touch
  // v is a border again.
  void borderPass(Code v, std::size_t start) {
    Code* w = work_.data();
    stack_.clear();
    stack_.push_back(start);
    while (!stack_.empty()) {
      const std::size_t p = stack_.back();
      stack_.pop_back();
      if (!touches(p, v)) {
        if (w[p] == kQueuedBorder) w[p] = kBorder;
        continue;
      }
      forNeighbours(p, [&](std::size_t n) {
        if (w[n] == kBorder) {
          w[n] = kQueuedBorder;
          stack_.push_back(n);
        }
      });
      if (w[p] == kBorder || w[p] == kQueuedBorder) w[p] = kCurrentBorder;
    }
  }

  // The flood of the region pass (cells of `from` become `to`: the region's
  // value to current region) and of the erase (current region to no-data).
  // From start every neighbour that holds `from` or a junction is reached;
  // a junction reached opens its four diagonal cells, whatever they hold,
  // and is a junction again at the end. The cells reached do not depend on
  // the order in which the work is done, so whole runs of a row are taken
  // at once.
  void flood(Code from, Code to, std::size_t start) {
    Code* w = work_.data();
    const std::size_t s = stride_;
    const auto passable = [&](std::size_t i) { return w[i] == from || w[i] == kJunction; };
    junctions_.clear();
    stack_.clear();
    opened_.clear();
    opened_.push_back(start);
    for (;;) {
      if (!opened_.empty()) {
        // A cell reached whatever it holds: its neighbours are reached.
        const std::size_t p = opened_.back();
        opened_.pop_back();
        if (passable(p)) {
          stack_.push_back(p);
        } else {
          forNeighbours(p, [&](std::size_t n) {
            if (passable(n)) stack_.push_back(n);
          });
        }
        continue;
      }
      if (stack_.empty()) break;
      const std::size_t p = stack_.back();
      stack_.pop_back();
      if (!passable(p)) continue;  // taken with a run meanwhile
      const std::size_t left = runStart(p, from), right = runEnd(p, from);
      markRun(left, right, to);
      // The rows above and below, over the run and one cell beyond each end:
      // one seed for each run of cells to take there.
      seedRuns(left - 1 - s, right + 1 - s, from);
      seedRuns(left - 1 + s, right + 1 + s, from);
    }
    for (const std::size_t j : junctions_) w[j] = kJunction;
  }

  // The first and the last cell of the run of cells holding `from` or a
  // junction through the passable cell p.
  std::size_t runStart(std::size_t p, Code from) const {
    const Code* w = work_.data();
    if constexpr (sizeof(Code) == 1) {
      const std::uint64_t all = lanesOf(from);
      while (p >= 8 && loadLanes(w + p - 8) == all) p -= 8;
    }
    while (w[p - 1] == from || w[p - 1] == kJunction) --p;
    return p;
  }
  std::size_t runEnd(std::size_t p, Code from) const {
    const Code* w = work_.data();
    if constexpr (sizeof(Code) == 1) {
      const std::uint64_t all = lanesOf(from);
      while (p + 9 <= work_.size() && loadLanes(w + p + 1) == all) p += 8;
    }
    while (w[p + 1] == from || w[p + 1] == kJunction) ++p;
    return p;
  }

  // The run's cells become `to`; a junction among them is remembered (to be
  // a junction again at the end) and opens its four diagonal cells.
  void markRun(std::size_t left, std::size_t right, Code to) {
    Code* w = work_.data();
    const std::size_t s = stride_;
    std::size_t q = left;
    if constexpr (sizeof(Code) == 1) {
      const std::uint64_t junction = lanesOf(static_cast<Code>(kJunction));
      for (; q + 8 <= right + 1; q += 8)
        if (anyLaneIs(loadLanes(w + q), junction)) break;
      std::memset(w + left, static_cast<std::uint8_t>(to), q - left);
    }
    for (; q <= right; ++q) {
      if (w[q] == kJunction) {
        junctions_.push_back(q);
        opened_.insert(opened_.end(), {q - s - 1, q - s + 1, q + s - 1, q + s + 1});
      }
      w[q] = to;
    }
  }

  // One seed for each run of passable cells among first ... last.
  void seedRuns(std::size_t first, std::size_t last, Code from) {
    const Code* w = work_.data();
    bool inRun = false;
    std::size_t q = first;
    while (q <= last) {
      if constexpr (sizeof(Code) == 1) {
        if (q + 7 <= last) {
          const std::uint64_t word = loadLanes(w + q), all = lanesOf(from);
          if (inRun && word == all) {
            q += 8;
            continue;
          }
          if (!anyLaneIs(word, all) && !anyLaneIs(word, lanesOf(static_cast<Code>(kJunction)))) {
            inRun = false;
            q += 8;
            continue;
          }
        }
      }
      const bool take = w[q] == from || w[q] == kJunction;
      if (take && !inRun) stack_.push_back(q);
      inRun = take;
      ++q;
    }
  }

  void trace(XY start) {
    Code* w = work_.data();
    ring_.clear();
    ringCells_.clear();
    ringCellsListed_ = false;
    ring_.push_back(start);
    XY cur = start;
    std::size_t ci = index(start.x, start.y);
    static constexpr XY kDirections[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    for (;;) {
      if (w[ci] == kCurrentBorder) w[ci] = kBorder;
      int step = -1;
      for (int k = 0; k < 4; ++k)
        if (w[ci + offsets_[k]] == kCurrentBorder) {
          step = k;
          break;
        }
      XY next = step >= 0 ? XY{cur.x + kDirections[step].x, cur.y + kDirections[step].y} : XY{0, 0};
      bool unlinked = false;
      if (step < 0) {
        bool found = false, end = false;
        for (int k = 0; k < 4 && !found && !end; ++k) {
          const XY j{cur.x + kDirections[k].x, cur.y + kDirections[k].y};
          if (w[ci + offsets_[k]] != kJunction) continue;
          if (!connections_.present()) {
            end = true;
            break;
          }
          const long L = (j.x - 2) / 2, R = j.x / 2, D = (j.y - 2) / 2, U = j.y / 2;
          const double a = connections_.value(R, D), b = connections_.value(R, U), c = connections_.value(L, D),
                       d = connections_.value(L, U);
          const bool linkA = a == d8::kSouthWest || d == d8::kNorthEast;
          const bool linkB = c == d8::kSouthEast || b == d8::kNorthWest;
          const long x = cur.x, y = cur.y;
          const auto isRegion = [&](long cx, long cy) { return w[index(cx, cy)] == kCurrentRegion; };
          XY choice{0, 0};
          bool linked = linkA || linkB;
          switch (k) {
            case 0:
              choice = linkA ? XY{x + 1, y - 1}
                       : linkB ? XY{x + 1, y + 1}
                       : isRegion(x, y - 1) ? XY{x + 1, y - 1} : XY{x + 1, y + 1};
              break;
            case 1:
              choice = linkA ? XY{x + 1, y - 1}
                       : linkB ? XY{x - 1, y - 1}
                       : isRegion(x - 1, y) ? XY{x - 1, y - 1} : XY{x + 1, y - 1};
              break;
            case 2:
              choice = linkA ? XY{x - 1, y + 1}
                       : linkB ? XY{x - 1, y - 1}
                       : isRegion(x, y - 1) ? XY{x - 1, y - 1} : XY{x - 1, y + 1};
              break;
            default:
              choice = linkA ? XY{x - 1, y + 1}
                       : linkB ? XY{x + 1, y + 1}
                       : isRegion(x - 1, y) ? XY{x - 1, y + 1} : XY{x + 1, y + 1};
              break;
          }
          if (linked && w[index(choice.x, choice.y)] != kCurrentBorder) {
            if (k == 3) end = true;
            continue;
          }
          next = choice;
          found = true;
          unlinked = !linked;
        }
        if (!found) return;
      }
      const std::size_t ni = index(next.x, next.y);
      // A cell already in the ring ends it: the unlinked choices do not look
      // at the cell they step to, and beside a junction they can bounce
      // between two cells for ever. Every other step goes to a current
      // border, which no cell of the ring holds any more (it became a
      // border when the trace was on it), so only those steps are checked.
      if (unlinked && w[ni] != kCurrentBorder && inRing(ni)) return;
      ring_.push_back(next);
      if (ringCellsListed_) ringCells_.insert(ni);
      cur = next;
      ci = ni;
    }
  }

  bool inRing(std::size_t i) {
    if (!ringCellsListed_) {
      for (const XY& p : ring_) ringCells_.insert(index(p.x, p.y));
      ringCellsListed_ = true;
    }
    return ringCells_.count(i) != 0;
  }

  // Fewer than three distinct classes among the input cells around the
  // corner (x, y) (integer division truncating toward zero).
  bool fewerThanThreeValues(long x, long y) const {
    const Code v[4] = {input_[inIndex(x / 2, (y - 2) / 2)], input_[inIndex(x / 2, y / 2)],
                       input_[inIndex((x - 2) / 2, (y - 2) / 2)], input_[inIndex((x - 2) / 2, y / 2)]};
    int distinct = 0;
    for (int i = 0; i < 4; ++i) {
      bool seen = false;
      for (int j = 0; j < i; ++j) seen = seen || v[j] == v[i];
      if (!seen) ++distinct;
    }
    return distinct < 3;
  }

  bool writePolygon(PolygonSink& sink, double value) {
    const std::size_t n = ring_.size();
    const long ax = ring_[1].x - ring_[0].x, ay = ring_[1].y - ring_[0].y;
    const long bx = ring_[0].x - ring_[n - 1].x, by = ring_[0].y - ring_[n - 1].y;
    if (ax * by - ay * bx < 0) std::reverse(ring_.begin(), ring_.end());
    kept_.clear();
    for (std::size_t k = 0; k < n; ++k) {
      const XY p = ring_[k], before = ring_[(k + n - 1) % n], after = ring_[(k + 1) % n];
      const bool frame = p.x == 0 || p.y == 0 || p.x == width_ - 1 || p.y == height_ - 1;
      const bool diagonal = std::labs(after.x - before.x) == 1 && std::labs(after.y - before.y) == 1;
      if (!frame && diagonal && fewerThanThreeValues(p.x, p.y)) continue;
      kept_.push_back({p.x, p.y, static_cast<long>(k)});
    }
    if (!kept_.empty()) kept_.push_back({kept_.front().x, kept_.front().y, static_cast<long>(n + 1)});
    return sink.polygon(kept_, value);
  }

  gv::frame::CommonState& state_;
  const CellCodes& table_;
  Connections& connections_;
  long cols_, rows_, width_, height_;
  std::size_t stride_, inStride_;
  std::ptrdiff_t offsets_[4];  // east, north, west, south
  std::vector<Code> input_, work_;
  std::vector<std::size_t> stack_, opened_, junctions_;
  std::vector<XY> ring_;
  std::unordered_set<std::size_t> ringCells_;
  bool ringCellsListed_ = false;
  std::vector<RingPoint> kept_;
};

}  // namespace

std::unique_ptr<Polygonizer> makePolygonizer(gv::frame::CommonState& state, long cols, long rows,
                                             std::vector<std::int32_t>&& codes, const CellCodes& table,
                                             Connections& connections, int bytesPerCode) {
  switch (std::max(bytesPerCode, table.bytesPerCode())) {
    case 1: return std::make_unique<WorkingCells<std::int8_t>>(state, cols, rows, std::move(codes), table, connections);
    case 2:
      return std::make_unique<WorkingCells<std::int16_t>>(state, cols, rows, std::move(codes), table, connections);
    default:
      return std::make_unique<WorkingCells<std::int32_t>>(state, cols, rows, std::move(codes), table, connections);
  }
}

}  // namespace gv::analysis::polygonize
