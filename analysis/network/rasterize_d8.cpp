// gvShpNetwork::RasterizeD8: burns the network into a grid of 16-bit D8
// flow directions, following the segments from the outlet upstream. Each
// segment is sampled 30 times per cell length into a path of cells (a
// cell met again cuts the loop out of the path), and every cell the
// segment crosses for long enough gets the code of the cell before it.
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

#include "d8/d8_code.h"
#include "gv/frame/object_progress.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "network/network_object.h"
#include "network/path_cell_index.h"
#include "objects/row_companion_choice.h"

namespace gv::analysis::network {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {

struct PathEntry {
  LONG row, column;
  double length;
};

// Nearest integer, halves upward (-0.5 to 0), as the grid places points.
double roundHalfUp(double v) {
  const double up = std::ceil(v);
  return up - v > 0.5 ? std::floor(v) : up;
}

VARIANT shortValue(SHORT value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I2;
  v.iVal = value;
  return v;
}

// Where ProjToCell puts a point, worked out from the grid's header once
// instead of in a call per sample (thirty per cell length): the very
// operations of the grid's rule in the same order, so every sample lands in
// the cell the call gives. With GV_CELL_BY_CELL=1 the grid is asked instead.
class CellPlacement {
 public:
  explicit CellPlacement(IgvGrid* grid) : grid_(grid) {
    ComPtr<IgvHeader> header;
    if (gv::analysis::objects::rowCompanionsWanted() && SUCCEEDED(grid->get_Header(header.put())) && header) {
      LONG rows = 0;
      header->get_dX(&dx_);
      header->get_dY(&dy_);
      header->get_XllCenter(&xll_);
      header->get_YllCenter(&yll_);
      header->get_NumberRows(&rows);
      rows_ = static_cast<double>(rows);
      fromHeader_ = true;
    }
  }

  // True when cells come from the header and every finite or infinite
  // coordinate gets one in order (no NaN on the way).
  bool placesInOrder() const {
    return fromHeader_ && std::isfinite(dx_) && std::isfinite(dy_) && dx_ > 0 && dy_ > 0 &&
           std::isfinite(xll_) && std::isfinite(yll_);
  }

  void locate(double x, double y, LONG& column, LONG& row) const {
    if (!fromHeader_) {
      column = 0;
      row = 0;
      grid_->ProjToCell(x, y, &column, &row);
      return;
    }
    if (dx_ == 0.0 || dy_ == 0.0) {  // the grid leaves the outputs at 0
      column = 0;
      row = 0;
      return;
    }
    column = asLong(roundHalfUp((x - xll_) / dx_));
    row = asLong(rows_ - roundHalfUp((y - yll_) / dy_) - 1.0);
  }

 private:
  // The grid's conversion: saturated to 64 bits (NaN as the least), then
  // clamped to a LONG.
  static LONG asLong(double v) {
    long wide = 0;
    if (!(v >= static_cast<double>(std::numeric_limits<long>::min())))
      wide = std::numeric_limits<long>::min();
    else if (v >= static_cast<double>(std::numeric_limits<long>::max()))
      wide = std::numeric_limits<long>::max();
    else
      wide = static_cast<long>(v);
    return static_cast<LONG>(
        std::clamp<long>(wide, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
  }

  IgvGrid* grid_;
  bool fromHeader_ = false;
  double dx_ = 0, dy_ = 0, xll_ = 0, yll_ = 0, rows_ = 0;
};

class Burner {
 public:
  Burner(IgvGrid* grid, double c) : grid_(grid), cells_(grid), c_(c), s_(c / 30), h_(c / 2 - c / 30) {}

  void burn(const std::vector<Point3>& points) {
    if (points.empty()) return;
    path_.clear();
    path_.push_back(cellOf(points.front().x, points.front().y, c_));
    where_.clear();
    where_.record(path_.back().row, path_.back().column, 0);
    for (std::size_t i = 0; i + 1 < points.size(); ++i) sampleStep(points[i], points[i + 1]);
    const PathEntry last = cellOf(points.back().x, points.back().y, c_);
    if (same(path_.back(), last))
      path_.back().length = c_;
    else
      path_.push_back(last);
    write();
  }

 private:
  static bool same(const PathEntry& a, const PathEntry& b) {
    return a.row == b.row && a.column == b.column;
  }
  PathEntry cellOf(double x, double y, double length) const {
    LONG column = 0, row = 0;
    cells_.locate(x, y, column, row);
    return {row, column, length};
  }

  void sample(double x, double y) {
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
  void sampleAlong(double v, double sv, double limit, bool runs, PointAt pointAt) {
    constexpr int kRun = 16;
    if (!runs) {
      for (double t = 0; t < limit; t += s_, v += sv) sample(pointAt(v));
      return;
    }
    if (!(0 < limit)) return;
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
  void sample(std::pair<double, double> at) { sample(at.first, at.second); }

  void sampleStep(const Point3& a, const Point3& b) {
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

  void write() {
    std::size_t prev = 0;
    bool first = true;
    for (std::size_t k = 1; k < path_.size(); ++k) {
      const PathEntry& e = path_[k];
      if (e.length < h_) continue;
      if (first) {
        first = false;
        // Where a segment runs inside its parent's cells, the parent's code
        // stays: the segment joins there.
        VARIANT held;
        VariantInit(&held);
        grid_->get_Value(e.column, e.row, &held);
        VARIANT asLong;
        VariantInit(&asLong);
        const bool known = SUCCEEDED(VariantChangeType(&asLong, &held, 0, VT_I4));
        VariantClear(&held);
        if (known && asLong.lVal != d8::kNone) {
          prev = k;
          continue;
        }
      }
      const PathEntry& p = path_[prev];
      const int code = d8::codeOf(p.column - e.column, p.row - e.row);
      grid_->put_Value(e.column, e.row, shortValue(static_cast<SHORT>(code)));
      prev = k;
    }
  }

  IgvGrid* grid_;
  const CellPlacement cells_;
  double c_, s_, h_;
  std::vector<PathEntry> path_;
  PathCellIndex where_;
};

}  // namespace

void ShpNetwork::doRasterizeD8(VARIANT_BOOL UseNetworkBounds, IgvHeader* Header, DOUBLE Cellsize,
                               IgvGrid*& retval) {
  if (!consistent()) return;
  ComPtr<IgvHeader> header;
  if (FAILED(gv::platform::createInstance(CLSID_gvHeader, header)) || !header)
    return common_.recordError(kUnableToRetrieveComObject);
  double c = 0;
  if (!UseNetworkBounds) {
    if (!Header) return common_.recordError(kParameterWasNull);
    double dx = 0, dy = 0;
    Header->get_dX(&dx);
    Header->get_dY(&dy);
    c = std::min(dx, dy);
    if (!(c > 0)) return common_.recordError(dx <= dy ? kDxNotPositive : kDyNotPositive);
    // The grid takes a copy of the caller's header, so the caller's keeps
    // its own no-data value.
    LONG cols = 0, rows = 0;
    double xll = 0, yll = 0;
    Header->get_NumberCols(&cols);
    Header->get_NumberRows(&rows);
    Header->get_XllCenter(&xll);
    Header->get_YllCenter(&yll);
    Bstr projection, notes;
    Header->get_Projection(projection.out());
    Header->get_Notes(notes.out());
    header->put_dX(dx);
    header->put_dY(dy);
    header->put_NumberCols(cols);
    header->put_NumberRows(rows);
    header->put_XllCenter(xll);
    header->put_YllCenter(yll);
    header->put_Projection(projection.get());
    header->put_Notes(notes.get());
  } else {
    c = Cellsize;
    if (!(c > 0)) return common_.recordError(kInvalidParameterValue);
    ComPtr<IgvBoundBox> box;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    if (shapefile_ && SUCCEEDED(shapefile_->get_Extents(box.put())) && box) {
      box->get_xMin(&xMin);
      box->get_yMin(&yMin);
      box->get_xMax(&xMax);
      box->get_yMax(&yMax);
    }
    // A size beyond what a grid can count would be cut to some other size:
    // such a grid cannot be made.
    const double cols = roundHalfUp((xMax - xMin) / c) + 1, rows = roundHalfUp((yMax - yMin) / c) + 1;
    constexpr double kMostCells = std::numeric_limits<LONG>::max();
    if (!(cols <= kMostCells && rows <= kMostCells)) return common_.recordError(kGridNotInitialized);
    header->put_dX(c);
    header->put_dY(c);
    header->put_NumberCols(static_cast<LONG>(cols));
    header->put_NumberRows(static_cast<LONG>(rows));
    header->put_XllCenter(xMin);
    header->put_YllCenter(yMin);
  }
  header->put_NodataValue(shortValue(-1));

  gv::frame::ObjectProgress progress(common_, "gvShpNetwork::RasterizeD8");
  progress.announce(0);
  ComPtr<IgvGrid> grid;
  VARIANT_BOOL created = VARIANT_FALSE;
  if (SUCCEEDED(gv::platform::createInstance(CLSID_gvGrid, grid)) && grid) {
    Bstr empty("");
    grid->CreateNew(empty.get(), header.get(), gvShort, shortValue(-1), VARIANT_TRUE, gvUseExtension,
                    common_.callbackInEffect(), &created);
  }
  if (!created) return common_.recordError(kGridNotInitialized);

  Burner burner(grid.get(), c);
  const long total = static_cast<long>(nodes_.size());
  std::deque<long> queue;
  if (total > 0) queue.push_back(0);
  long done = 0;
  std::vector<Point3> points;
  // A network has a hundred thousand segments: no shape object for each
  // where the file gives the points without one.
  const bool throughShapes = pointsNeedShapes(shapefile_.get());
  const auto readShapePoints = [this](long segment, std::vector<Point3>& points) {
    ComPtr<IgvShape> shape;
    return SUCCEEDED(shapefile_->get_Shape(segment, shape.put())) && shape &&
           readPoints(shapefile_.get(), segment, shape.get(), points);
  };
  while (!queue.empty()) {
    const long segment = queue.front();
    queue.pop_front();
    for (long up : nodes_[segment].ups) queue.push_back(up);
    progress.update(done, total);
    ++done;
    if (!(throughShapes ? readShapePoints(segment, points) : readQuickPoints(shapefile_.get(), segment, points)))
      continue;
    burner.burn(points);
  }
  progress.update(total, total);  // the grid is complete
  retval = grid.detach();
}

}  // namespace gv::analysis::network
