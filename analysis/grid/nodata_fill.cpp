/*
 * Each pass makes eight sweeps over the grid, one per ray direction, so finding the nearest valid
 * cells costs a constant amount per cell however wide the gap is. The sweeps add into weights and
 * sums, while steps and nearest are rewritten by each sweep. Values and valid flags change only
 * after the eighth sweep, which keeps cells filled in this pass out of its own means.
 */
#include "grid/nodata_fill.h"

#include <cmath>

namespace gv::analysis::grid {

std::int64_t fillNoData(std::vector<double>& values, std::vector<std::uint8_t>& valid, long columns,
                        long rows, double dX, double dY,
                        const std::function<void(std::int64_t, std::int64_t)>& progress) {
  const std::size_t n = static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows);
  std::int64_t missing = 0;
  for (std::size_t i = 0; i < n; ++i) missing += valid[i] ? 0 : 1;
  if (missing == 0 || static_cast<std::int64_t>(n) == missing) return 0;

  // A zero cell size would make the distance 0 and the weight infinite, so it counts as 1.
  const double ax = std::fabs(dX) > 0 ? std::fabs(dX) : 1.0;
  const double ay = std::fabs(dY) > 0 ? std::fabs(dY) : 1.0;
  std::vector<double> weights(n), sums(n);
  std::vector<std::int32_t> steps(n);  // to the nearest valid cell behind, -1 none
  std::vector<double> nearest(n);
  std::int64_t filled = 0;

  while (filled < missing) {
    std::fill(weights.begin(), weights.end(), 0.0);
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const double unit = dr == 0 ? ax : dc == 0 ? ay : std::hypot(ax, ay);
        // Visit cells so that (r - dr, c - dc) comes before (r, c): each
        // cell learns the nearest valid cell in direction (-dr, -dc).
        for (long ri = 0; ri < rows; ++ri) {
          // The order matters: steps[p] must already belong to this sweep, or the value left by
          // the previous direction would be read.
          const long r = dr >= 0 ? ri : rows - 1 - ri;
          for (long ci = 0; ci < columns; ++ci) {
            const long c = dc >= 0 ? ci : columns - 1 - ci;
            const std::size_t i = static_cast<std::size_t>(r) * columns + c;
            if (valid[i]) {
              steps[i] = 0;
              nearest[i] = values[i];
              continue;
            }
            const long pr = r - dr, pc = c - dc;
            if (pr < 0 || pr >= rows || pc < 0 || pc >= columns) {
              steps[i] = -1;
              continue;
            }
            const std::size_t p = static_cast<std::size_t>(pr) * columns + pc;
            if (steps[p] < 0) {
              steps[i] = -1;
              continue;
            }
            steps[i] = steps[p] + 1;
            nearest[i] = nearest[p];
            const double d = steps[i] * unit;
            // In a single row 4, _, _, 10 with ax = 1, the first gap gets weights 1 and 0.25, so
            // (4 + 2.5) / 1.25 = 5.2.
            const double w = 1.0 / (d * d);
            weights[i] += w;
            sums[i] += w * nearest[i];
          }
        }
      }
    }
    std::int64_t pass = 0;
    for (std::size_t i = 0; i < n; ++i) {
      // Zero weight means no ray met data; the cell waits for a later pass.
      if (valid[i] || weights[i] == 0) continue;
      values[i] = sums[i] / weights[i];
      valid[i] = 1;
      ++pass;
    }
    if (pass == 0) break;
    filled += pass;
    if (progress) progress(filled, missing);
  }
  return filled;
}

}  // namespace gv::analysis::grid
