// A grid an analysis reads while it reports progress. A callback runs only
// inside a report, and may close the grid or open another in it: the rest
// of its rows would then be zeros or another grid's cells. The grid's
// layout is looked at again only when a report went out since the last
// look, so a row without a report costs one comparison.
#pragma once

#include "gv/frame/object_progress.h"
#include "objects/grid_cells.h"

namespace gv::analysis::objects {

class GridWatch {
 public:
  GridWatch(IgvGrid& grid, const GridShape& shape, const gv::frame::ObjectProgress& progress)
      : grid_(grid), shape_(shape), progress_(progress) {}
  GridWatch(const GridWatch&) = delete;
  GridWatch& operator=(const GridWatch&) = delete;

  // False when a report went out and the grid no longer has its layout.
  bool unchanged() {
    if (progress_.last() == seen_) return true;
    return stillNow();
  }
  // Looks now (after work whose callbacks the progress does not show, or
  // when a new phase started counting again).
  bool stillNow() {
    seen_ = progress_.last();
    return stillShaped(grid_, shape_);
  }

 private:
  IgvGrid& grid_;
  const GridShape& shape_;
  const gv::frame::ObjectProgress& progress_;
  int seen_ = 0;
};

}  // namespace gv::analysis::objects
