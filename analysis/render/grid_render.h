// The rendering loop of GridToImage over abstract rows of cells and pixels,
// so that the grid and the image can be reached through their row
// companions or, for objects without them, cell by cell, with the same
// results and the same progress.
//
// Rows are visited from the last up to row 0, columns left to right. Each
// cell is read once: row r is in hand, row r - 1 is read beside it (it is
// row r's hillshading stencil and the next row's cells), and row r + 1 is
// the previous row. Cells outside the grid (row 1 of a single-row grid,
// column -1 of a single-column grid) are asked for only when a stencil
// needs them, so the grid sees exactly the reads it would see otherwise.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "render/colouring.h"

namespace gv::analysis {

// Cells of the grid as doubles.
class CellSource {
 public:
  virtual ~CellSource() = default;
  // Cells first .. first + count - 1 of row (any of them may lie outside
  // the grid: the grid decides what they read as).
  virtual void read(long row, long first, long count, double* out) = 0;
};

// Pixels of the image.
class PixelSink {
 public:
  virtual ~PixelSink() = default;
  // Pixels 0 .. count - 1 of row; where written is not null, only the
  // pixels whose flag is set are written and the others keep their colour.
  virtual void write(long row, long count, const std::uint32_t* colours, const std::uint8_t* written) = 0;
};

// The breaks of the scheme: their bounds are read once, before the loop;
// the colours, bounds, colouring type and model of the break a cell falls
// in come from colours().
class BreakSource {
 public:
  virtual ~BreakSource() = default;
  // False when the break cannot be had (the pixel is then not written).
  virtual bool colours(long index, BreakColours& out) = 0;
};

struct BreakBounds {
  double low = 0.0;
  double high = 0.0;
};

struct RenderSettings {
  long columns = 0;
  long rows = 0;
  double nodata = 0.0;
  std::uint32_t noDataColour = 0;
  Lighting lighting;
  std::vector<BreakBounds> bounds;  // in list order: the first that holds a value wins
};

// Called before a cell with the cells done so far and the total, only when
// the whole percentage of done / total grew (the caller reports it). After a
// report the breaks are asked for their colours again: a client's Progress
// handler may have changed the scheme. False stops the rendering there (the
// handler closed or remade the grid, whose cells would be read on).
using RenderProgress = std::function<bool(std::int64_t done, std::int64_t total)>;

void renderGrid(const RenderSettings& settings, CellSource& cells, PixelSink& pixels, BreakSource& breaks,
                const RenderProgress& progress);

}  // namespace gv::analysis
