// Burns one segment at a time into a grid of D8 flow directions. Each
// segment is sampled 30 times per cell length into a path of cells (a cell
// met again cuts the loop out of the path), and every cell the segment
// crosses for long enough gets the code of the cell before it.
//
// Samples far outside the grid write nothing: a polyline step of more than
// kLongStep samples follows only the samples within kMargin cells of the
// grid, the kApproach samples before them and, when the step ends near
// the grid, its last kApproach samples (docs/analysis.md says what that
// keeps and what it gives up), so
// a line of 100 km over cells of a micrometre costs what the cells near the
// grid cost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "gv/typelib/gvraster.h"
#include "network/d8_cell_placement.h"
#include "network/network_object.h"
#include "network/path_cell_index.h"

namespace gv::analysis::network {

class D8Burner {
 public:
  enum class Outcome {
    kBurnt,
    kStopped,  // `between` answered false
    kTooFine,  // a step has more samples than a double can count: its loop would never end
  };
  // Called after polyline steps with the steps done and the segment's
  // steps, at least once per 2^16 samples' work; false stops the burn.
  using Between = std::function<bool(std::size_t done, std::size_t steps)>;

  // Samples far outside are skipped only in steps longer than this.
  static constexpr std::uint64_t kLongStep = 4096;
  // Cells this close to the grid are followed sample by sample.
  static constexpr LONG kMargin = 2;
  // Samples followed before a step reaches those cells, and at its end.
  static constexpr std::uint64_t kApproach = 16 * 30;

  // c: the cell length the samples are spaced by (30 per c).
  D8Burner(IgvGrid* grid, double c);

  Outcome burn(const std::vector<Point3>& points, const Between& between);

 private:
  struct PathEntry {
    LONG row, column;
    double length;
  };
  static bool same(const PathEntry& a, const PathEntry& b) { return a.row == b.row && a.column == b.column; }
  PathEntry cellOf(double x, double y, double length) const;

  void sample(double x, double y);
  void sample(std::pair<double, double> at) { sample(at.first, at.second); }
  void sampleStep(const Point3& a, const Point3& b);
  template <class PointAt>
  void sampleAlong(double v, double sv, double limit, bool runs, PointAt pointAt);
  template <class PointAt>
  void sampleLongStep(double v, double sv, double limit, PointAt pointAt);
  template <class PointAt>
  void walk(std::uint64_t k, std::uint64_t end, double v, double sv, PointAt pointAt);
  template <class PointAt>
  void stride(std::uint64_t& k, std::uint64_t end, double& v, double sv, PointAt pointAt);
  void write();

  IgvGrid* grid_;
  const CellPlacement cells_;
  double c_, s_, h_;
  std::vector<PathEntry> path_;
  PathCellIndex where_;
  bool tooFine_ = false;
  std::uint64_t work_ = 0;  // samples' worth of work since `between` was last called
};

}  // namespace gv::analysis::network
