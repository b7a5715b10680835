// Whole runs of cells written at once (the row companion's PutRowValues).
// Included by typed_grid_instances.cpp only.
#include "gv/frame/number_rules.h"
#include "gv/raster/typed_grid.h"

namespace gv::raster {

template <typename T, typename H>
void typed_grid<T, H>::setRowValues(int row, int first, int count, const double* values) {
  const long columns = header_.getNumberCols();
  if (!inRam_ || !inGrid(first, row) || count > columns - first) {
    for (long i = 0; i < count; ++i)
      setValue(static_cast<int>(first + i), row, gv::frame::cellFromDouble<T>(values[i]));
    return;
  }
  // setValue's statistics rule cell after cell, kept in locals: the cached
  // extremes and their staleness end exactly as count calls would leave them.
  T* cells = rows_[row] + first;
  const T nd = header_.getNodataValue();
  T maximum = cachedMaximum_;
  T minimum = cachedMinimum_;
  bool maximumStale = maximumStale_;
  bool minimumStale = minimumStale_;
  for (int i = 0; i < count; ++i) {
    const T value = gv::frame::cellFromDouble<T>(values[i]);
    const T old = cells[i];
    if (detail::isNodata(maximum, nd) || (value > maximum && !detail::isNodata(value, nd))) {
      maximum = value;
    } else if (old == maximum) {
      maximumStale = true;
    }
    if (detail::isNodata(minimum, nd) || (value < minimum && !detail::isNodata(value, nd))) {
      minimum = value;
    } else if (old == minimum) {
      minimumStale = true;
    }
    cells[i] = value;
  }
  cachedMaximum_ = maximum;
  cachedMinimum_ = minimum;
  maximumStale_ = maximumStale;
  minimumStale_ = minimumStale;
}

}  // namespace gv::raster
