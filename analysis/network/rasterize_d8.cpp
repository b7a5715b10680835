// gvShpNetwork::RasterizeD8: burns the network into a grid of 16-bit D8
// flow directions, following the segments from the outlet upstream
// (network/d8_burner.h burns each segment).
#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

#include "gv/frame/object_progress.h"
#include "gv/typelib/gvanalysis_dispatch.h"
#include "network/d8_burner.h"
#include "network/network_object.h"

namespace gv::analysis::network {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {

// Nearest integer, halves upward (-0.5 to 0), as the grid places points.
double roundHalfUp(double v) { return CellPlacement::roundHalfUp(v); }

VARIANT shortValue(SHORT value) { return *gv::platform::Variant::fromShort(value).get(); }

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

  // A callback runs only inside a report (this opening 0, the grid's
  // CreateNew, the percentages below): one that closes the network or
  // changes it (Build, Open, DeleteShape, ParentIndex) stops the burn, which
  // cannot go on over a tree that is gone.
  const std::uint64_t revision = revision_;
  gv::frame::ObjectProgress progress(common_, "gvShpNetwork::RasterizeD8");
  progress.announce(0);
  ComPtr<IgvGrid> grid;
  VARIANT_BOOL created = VARIANT_FALSE;
  if (SUCCEEDED(gv::platform::createInstance(CLSID_gvGrid, grid)) && grid) {
    Bstr empty("");
    grid->CreateNew(empty.get(), header.get(), gvShort, shortValue(-1), VARIANT_TRUE, gvUseExtension,
                    common_.callbackInEffect(), &created);
  }
  if (revision_ != revision) return common_.recordError(kUnrecoverableError);
  if (!created) return common_.recordError(kGridNotInitialized);

  D8Burner burner(grid.get(), c);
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
  // Percentages count segments; a long segment also reports the share of
  // its polyline steps done.
  constexpr std::int64_t kStepShares = std::int64_t{1} << 16;
  const auto report = [&](std::int64_t share) {
    const int before = progress.last();
    progress.update(done * kStepShares + share, std::int64_t{total} * kStepShares);
    return progress.last() == before || revision_ == revision;
  };
  const D8Burner::Between between = [&](std::size_t step, std::size_t steps) {
    return report(static_cast<std::int64_t>(static_cast<double>(step) / static_cast<double>(steps) *
                                            static_cast<double>(kStepShares - 1)));
  };
  while (!queue.empty()) {
    const long segment = queue.front();
    queue.pop_front();
    for (long up : nodes_[segment].ups) queue.push_back(up);
    if (!report(0)) return common_.recordError(kUnrecoverableError);
    const bool read =
        throughShapes ? readShapePoints(segment, points) : readQuickPoints(shapefile_.get(), segment, points);
    const D8Burner::Outcome burnt = read ? burner.burn(points, between) : D8Burner::Outcome::kBurnt;
    if (burnt == D8Burner::Outcome::kStopped) return common_.recordError(kUnrecoverableError);
    // A step of more samples than a double counts: the header's cells are
    // too small for the lines to be sampled at all.
    if (burnt == D8Burner::Outcome::kTooFine) return common_.recordError(kInvalidParameterValue);
    ++done;
  }
  progress.update(total, total);  // the grid is complete
  retval = grid.detach();
}

}  // namespace gv::analysis::network
