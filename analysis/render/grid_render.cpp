#include "render/grid_render.h"

#include <algorithm>
#include <utility>

namespace gv::analysis {
namespace {

// One row of cells with a slot for column -1, which only a single-column
// grid's stencil asks for.
class RowBuffer {
 public:
  explicit RowBuffer(long columns) : cells_(static_cast<std::size_t>(columns) + 1) {}
  double* data() { return cells_.data() + 1; }
  double operator[](long column) const { return cells_[static_cast<std::size_t>(column + 1)]; }
  void setBefore(double value) { cells_[0] = value; }

 private:
  std::vector<double> cells_;
};

// The next number of cells done at which the whole percentage grows past
// last: the least d with d * 100 / total > last.
std::int64_t nextReportAt(int last, std::int64_t total) {
  const __int128 needed = static_cast<__int128>(last + 1) * total;
  return static_cast<std::int64_t>((needed + 99) / 100);
}

}  // namespace

void renderGrid(const RenderSettings& s, CellSource& cells, PixelSink& pixels, BreakSource& breaks,
                const RenderProgress& progress) {
  const long cols = s.columns;
  const long rows = s.rows;
  const std::int64_t total = static_cast<std::int64_t>(cols) * rows;
  if (cols < 1 || rows < 1) return;

  RowBuffer a(cols), b(cols), c(cols);
  RowBuffer* current = &a;  // row r
  RowBuffer* above = &b;    // row r - 1
  RowBuffer* below = &c;    // row r + 1 (the previous row)
  std::vector<std::uint32_t> colours(static_cast<std::size_t>(cols));
  std::vector<std::uint8_t> written(static_cast<std::size_t>(cols));

  // Break colours as last fetched; fetched again after every report.
  std::vector<BreakColours> cached(s.bounds.size());
  std::vector<std::uint8_t> state(s.bounds.size(), 0);  // 0 not fetched, 1 fetched, 2 unavailable
  auto breakAt = [&](std::size_t index) -> const BreakColours* {
    if (state[index] == 0) state[index] = breaks.colours(static_cast<long>(index), cached[index]) ? 1 : 2;
    return state[index] == 1 ? &cached[index] : nullptr;
  };

  Weights weights;  // the last valid weights of this call (0 and 0 before any)
  int lastPercent = 0;
  std::int64_t reportAt = nextReportAt(0, total);
  const double nodata = s.nodata;

  cells.read(rows - 1, 0, cols, current->data());
  bool belowValid = false;  // row r + 1 in `below` (true once a row is done)
  for (long r = rows - 1; r >= 0; --r) {
    if (r > 0) cells.read(r - 1, 0, cols, above->data());
    // Cells outside the grid, read on first need.
    bool currentBefore = false, aboveBefore = false;
    bool belowLoaded = belowValid;
    bool anyUnwritten = false;
    const std::int64_t rowStart = static_cast<std::int64_t>(rows - r - 1) * cols;

    for (long col = 0; col < cols; ++col) {
      const std::int64_t done = rowStart + col;
      if (done >= reportAt) {
        progress(done, total);
        lastPercent = static_cast<int>(static_cast<__int128>(done) * 100 / total);
        reportAt = nextReportAt(lastPercent, total);
        std::fill(state.begin(), state.end(), 0);
      }

      written[static_cast<std::size_t>(col)] = 1;
      std::uint32_t& pixel = colours[static_cast<std::size_t>(col)];
      const double z = (*current)[col];
      if (z == nodata) {
        pixel = s.noDataColour;
        continue;
      }
      std::size_t found = s.bounds.size();
      for (std::size_t i = 0; i < s.bounds.size(); ++i) {
        if (s.bounds[i].low <= z && z <= s.bounds[i].high) {
          found = i;
          break;
        }
      }
      if (found == s.bounds.size()) {
        pixel = s.noDataColour;
        continue;
      }
      const BreakColours* brk = breakAt(found);
      if (!brk) {
        written[static_cast<std::size_t>(col)] = 0;
        anyUnwritten = true;
        continue;
      }
      switch (brk->coloringType) {
        case kGradient: {
          Weights w;
          if (blendWeights(z, *brk, w)) weights = w;
          pixel = gradientColour(*brk, weights);
          break;
        }
        case kHillshade: {
          double va, vb, vc;
          if (r > 0) {
            if (col < cols - 1) {
              va = z;
              vb = (*above)[col + 1];
              vc = (*above)[col];
            } else {
              if (col == 0 && !currentBefore) {  // a single column: column -1 lies outside
                double outside = 0.0;
                cells.read(r, -1, 1, &outside);
                current->setBefore(outside);
                currentBefore = true;
              }
              if (col == 0 && !aboveBefore) {
                double outside = 0.0;
                cells.read(r - 1, -1, 1, &outside);
                above->setBefore(outside);
                aboveBefore = true;
              }
              va = (*current)[col - 1];
              vb = (*above)[col];
              vc = (*above)[col - 1];
            }
          } else if (col < cols - 1) {
            if (!belowLoaded) {  // a single row: row 1 lies outside
              cells.read(r + 1, 0, cols, below->data());
              belowLoaded = true;
            }
            va = (*below)[col];
            vb = (*current)[col + 1];
            vc = z;
          } else {
            va = vb = vc = z;
          }
          if (va == nodata || vb == nodata || vc == nodata) {
            pixel = s.noDataColour;
            break;
          }
          const double shade = shadingFactor(va, vb, vc, s.lighting);
          Weights w;
          if (blendWeights(z, *brk, w)) weights = w;
          pixel = shadedColour(*brk, weights, shade);
          break;
        }
        case kRandom:
          pixel = brk->low;
          break;
        default:  // no colouring: the pixel keeps the canvas
          written[static_cast<std::size_t>(col)] = 0;
          anyUnwritten = true;
          break;
      }
    }
    pixels.write(r, cols, colours.data(), anyUnwritten ? written.data() : nullptr);

    // Row r becomes the row below, row r - 1 the current one.
    std::swap(below, current);
    std::swap(current, above);
    belowValid = true;
  }
}

}  // namespace gv::analysis
