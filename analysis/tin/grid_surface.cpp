/*
 * Turns a grid of cell values into vertices and triangles in one pass from the top row down. Each
 * row first numbers its cells with data, then joins them to the row above, whose vertex indices
 * the previous turn left behind. The result grows in a local surface that is moved into the
 * caller's only after the last row.
 */
#include "tin/grid_surface.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace gv::analysis::tin {

GridSurfaceResult surfaceOfGrid(const GridLayout& grid, const std::function<void(long, double*)>& readRow,
                                const std::function<bool(long, long)>& progress, Surface& out) {
  Surface surface;
  const std::size_t columns = static_cast<std::size_t>(grid.columns > 0 ? grid.columns : 0);
  std::vector<double> cells(columns);
  // Vertex index of each column in the row above and in this row, -1 for no data.
  std::vector<std::int64_t> above(columns, -1), here(columns, -1);
  // Triangles hold their corners as std::int32_t, so this limit keeps the narrowing casts in add()
  // exact.
  constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  for (long r = 0; r < grid.rows; ++r) {
    // A row adds at most one vertex and two triangles per column.
    if (surface.vertices.size() + columns > kMost || surface.triangles.size() + 2 * columns > kMost)
      return GridSurfaceResult::kTooManyCells;
    readRow(r, cells.data());
    // Row 0 is the top one: with 3 rows, yllCenter 10 and dY 5, rows 0, 1 and 2 lie at y 20, 15
    // and 10.
    const double y = grid.yllCenter + static_cast<double>(grid.rows - 1 - r) * grid.dY;
    for (std::size_t c = 0; c < columns; ++c) {
      here[c] = -1;
      if (cells[c] == grid.nodata) continue;
      here[c] = static_cast<std::int64_t>(surface.vertices.size());
      surface.vertices.push_back({grid.xllCenter + static_cast<double>(c) * grid.dX, y, cells[c]});
    }
    if (r > 0) {
      for (std::size_t c = 0; c + 1 < columns; ++c) {
        // The square's corners counter-clockwise: lower-left, lower-right,
        // upper-right, upper-left.
        const std::int64_t corner[4] = {here[c], here[c + 1], above[c + 1], above[c]};
        int present = 0;
        for (std::int64_t v : corner) present += v >= 0;
        auto add = [&](std::int64_t a, std::int64_t b, std::int64_t d) {
          surface.triangles.push_back(
              {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b), static_cast<std::int32_t>(d), false});
        };
        if (present == 4) {
          add(corner[0], corner[1], corner[2]);
          add(corner[0], corner[2], corner[3]);
        } else if (present == 3) {
          std::int64_t kept[3];
          int n = 0;
          for (std::int64_t v : corner)
            if (v >= 0) kept[n++] = v;
          // Leaving one corner out keeps the others in their cyclic order, so the triangle is
          // still counter-clockwise.
          add(kept[0], kept[1], kept[2]);
        }
      }
    }
    // The old indices now in here need no clearing, since the next row sets every column.
    above.swap(here);
    if (!progress(r + 1, grid.rows)) return GridSurfaceResult::kStopped;
  }
  out = std::move(surface);
  return GridSurfaceResult::kMade;
}

}  // namespace gv::analysis::tin
