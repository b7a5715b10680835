// Where the D8 burn's samples fall: the grid cell ProjToCell gives a point,
// worked out from the grid's header once instead of in a call per sample
// (thirty per cell length): the very operations of the grid's rule in the
// same order, so every sample lands in the cell the call gives. With
// GV_CELL_BY_CELL=1 the grid is asked instead.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "gv/platform/com.h"
#include "gv/typelib/gvraster.h"
#include "objects/row_companion_choice.h"

namespace gv::analysis::network {

class CellPlacement {
 public:
  explicit CellPlacement(IgvGrid* grid) : grid_(grid) {
    gv::platform::ComPtr<IgvHeader> header;
    if (SUCCEEDED(grid->get_Header(header.put())) && header) {
      header->get_NumberCols(&columns_);
      header->get_NumberRows(&rows_);
      if (gv::analysis::objects::rowCompanionsWanted()) {
        header->get_dX(&dx_);
        header->get_dY(&dy_);
        header->get_XllCenter(&xll_);
        header->get_YllCenter(&yll_);
        fromHeader_ = true;
      }
    }
  }

  // True when cells come from the header and every finite or infinite
  // coordinate gets one in order (no NaN on the way).
  bool placesInOrder() const {
    return fromHeader_ && std::isfinite(dx_) && std::isfinite(dy_) && dx_ > 0 && dy_ > 0 &&
           std::isfinite(xll_) && std::isfinite(yll_);
  }
  // True when cells come from the header (not asked of the grid): then the
  // cells of a polyline step's samples move one way in each coordinate.
  bool fromHeader() const { return fromHeader_; }
  LONG columns() const { return columns_; }
  LONG rows() const { return rows_; }
  bool inGrid(LONG column, LONG row) const {
    return column >= 0 && column < columns_ && row >= 0 && row < rows_;
  }

  // Nearest integer, halves upward (-0.5 to 0), as the grid places points.
  static double roundHalfUp(double v) {
    const double up = std::ceil(v);
    return up - v > 0.5 ? std::floor(v) : up;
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
    row = asLong(static_cast<double>(rows_) - roundHalfUp((y - yll_) / dy_) - 1.0);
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
  LONG columns_ = 0, rows_ = 0;
  double dx_ = 0, dy_ = 0, xll_ = 0, yll_ = 0;
};

}  // namespace gv::analysis::network
