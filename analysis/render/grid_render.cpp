#include "render/grid_render.h"

#include <algorithm>
#include <utility>

#include "render/row_kernels.h"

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

// A row goes in three passes with the same outcome as taking each cell from
// start to end: the first finds each cell's break and stencil in cell order
// (reporting progress before the cell it belongs to, and asking the breaks
// for their colours again after each report), the second computes the
// shading factors of the whole row in vector lanes, the last blends the
// colours in cell order (the weights of a cell whose break has no valid
// model are those of the last cell before it that had one).
void renderGrid(const RenderSettings& s, CellSource& cells, PixelSink& pixels, BreakSource& breaks,
                const RenderProgress& progress) {
  const long cols = s.columns;
  const long rows = s.rows;
  if (cols < 1 || rows < 1) return;
  const std::int64_t total = static_cast<std::int64_t>(cols) * rows;
  const auto width = static_cast<std::size_t>(cols);

  RowBuffer a(cols), b(cols), c(cols);
  RowBuffer* current = &a;  // row r
  RowBuffer* above = &b;    // row r - 1
  RowBuffer* below = &c;    // row r + 1 (the previous row)
  std::vector<std::uint32_t> colours(width);
  std::vector<std::uint8_t> written(width);
  std::vector<std::uint8_t> kind(width);
  std::vector<std::uint32_t> colourSet(width);  // which fetched colours a cell uses
  std::vector<double> fall(width), rise(width), shade(width);
  std::vector<long> shadeAt;
  shadeAt.reserve(width);
  std::vector<double> packedFall(width), packedRise(width), packedShade(width);

  // Colours fetched in this row; a break's entry is fetched again after a
  // report (a client's Progress handler may change the break) and at the
  // start of each row, and every cell keeps the entry it was given.
  std::vector<BreakColours> fetched;
  std::vector<std::uint8_t> available;
  std::vector<long> entryOf(s.bounds.size(), -1);
  auto entryFor = [&](std::size_t index) -> long {
    if (entryOf[index] < 0) {
      BreakColours colours;
      available.push_back(breaks.colours(static_cast<long>(index), colours) ? 1 : 0);
      fetched.push_back(colours);
      entryOf[index] = static_cast<long>(fetched.size() - 1);
    }
    return available[static_cast<std::size_t>(entryOf[index])] ? entryOf[index] : -1;
  };

  // The first break that holds z, or breakCount. The common schemes of one
  // or two breaks are tested without branches: near a boundary a cell's
  // break is a coin toss, which branch prediction handles badly.
  const std::size_t breakCount = s.bounds.size();
  const BreakBounds* const bounds = s.bounds.data();
  auto holds = [bounds](std::size_t k, double z) -> std::size_t {
    return static_cast<std::size_t>((bounds[k].low <= z) & (z <= bounds[k].high));
  };
  auto findBreak = [&](double z) -> std::size_t {
    switch (breakCount) {
      case 1:
        return 1 - holds(0, z);
      case 2:
        return (1 - holds(0, z)) * (2 - holds(1, z));
      default:
        for (std::size_t k = 0; k < breakCount; ++k)
          if (holds(k, z)) return k;
        return breakCount;
    }
  };

  const bool blocksPossible = breakCount == 1 || breakCount == 2;

  Weights weights;  // the last valid weights of this call (0 and 0 before any)
  std::int64_t reportAt = nextReportAt(0, total);
  const double nodata = s.nodata;

  cells.read(rows - 1, 0, cols, current->data());
  bool belowValid = false;  // row r + 1 in `below` (true once a row is done)
  for (long r = rows - 1; r >= 0; --r) {
    if (r > 0) cells.read(r - 1, 0, cols, above->data());
    bool currentBefore = false, aboveBefore = false, belowLoaded = belowValid;
    bool anyUnwritten = false;
    long shadedCells = 0;
    fetched.clear();
    available.clear();
    std::fill(entryOf.begin(), entryOf.end(), -1);
    const std::int64_t rowStart = static_cast<std::int64_t>(rows - r - 1) * cols;

    // Pass 1: breaks, stencils, and the colours that need no arithmetic.
    for (long col = 0; col < cols; ++col) {
      const auto i = static_cast<std::size_t>(col);
      const std::int64_t done = rowStart + col;
      if (done >= reportAt) {
        if (!progress(done, total)) return;
        const int percent = static_cast<int>(static_cast<__int128>(done) * 100 / total);
        reportAt = nextReportAt(percent, total);
        std::fill(entryOf.begin(), entryOf.end(), -1);
      }
      const double z = (*current)[col];
      // Four cells of one break go in one step.
      if (blocksPossible && r > 0 && col + 4 < cols && done + 3 < reportAt) {
        const std::size_t k = findBreak(z);
        const long entry = k < breakCount ? entryFor(k) : -1;
        if (entry >= 0) {
          const BreakColours& brk = fetched[static_cast<std::size_t>(entry)];
          const bool shaded = brk.coloringType == kHillshade;
          if ((shaded || brk.coloringType == kGradient) &&
              classifyBlock(current->data() + col, above->data() + col, nodata, {bounds, breakCount, k, shaded},
                            fall.data() + col, rise.data() + col)) {
            std::fill_n(kind.begin() + col, 4, shaded ? kShade : kBlend);
            std::fill_n(colourSet.begin() + col, 4, static_cast<std::uint32_t>(entry));
            shadedCells += shaded ? 4 : 0;
            col += 3;
            continue;
          }
        }
      }
      kind[i] = kDone;
      if (z == nodata) {
        colours[i] = s.noDataColour;
        continue;
      }
      const std::size_t found = findBreak(z);
      if (found == breakCount) {
        colours[i] = s.noDataColour;
        continue;
      }
      const long entry = entryFor(found);
      if (entry < 0) {
        kind[i] = kUnwritten;
        anyUnwritten = true;
        continue;
      }
      const BreakColours& brk = fetched[static_cast<std::size_t>(entry)];
      colourSet[i] = static_cast<std::uint32_t>(entry);
      switch (brk.coloringType) {
        case kGradient:
          kind[i] = kBlend;
          break;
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
            colours[i] = s.noDataColour;
            break;
          }
          fall[i] = va - vb;
          rise[i] = va - vc;
          kind[i] = kShade;
          ++shadedCells;
          break;
        }
        case kRandom:
          colours[i] = brk.low;
          break;
        default:  // no colouring: the pixel keeps the canvas
          kind[i] = kUnwritten;
          anyUnwritten = true;
          break;
      }
    }

    // Pass 2: the shading factors, of the whole row when most of it is
    // shaded, else of its shaded cells packed together.
    if (shadedCells * 2 > cols) {
      shadeRow(fall.data(), rise.data(), shade.data(), cols, s.lighting);
    } else if (shadedCells > 0) {
      shadeAt.clear();
      for (long col = 0; col < cols; ++col)
        if (kind[static_cast<std::size_t>(col)] == kShade) shadeAt.push_back(col);
      const long n = static_cast<long>(shadeAt.size());
      for (long k = 0; k < n; ++k) {
        packedFall[static_cast<std::size_t>(k)] = fall[static_cast<std::size_t>(shadeAt[k])];
        packedRise[static_cast<std::size_t>(k)] = rise[static_cast<std::size_t>(shadeAt[k])];
      }
      shadeRow(packedFall.data(), packedRise.data(), packedShade.data(), n, s.lighting);
      for (long k = 0; k < n; ++k)
        shade[static_cast<std::size_t>(shadeAt[k])] = packedShade[static_cast<std::size_t>(k)];
    }

    // Pass 3: blends, in cell order (a gradient is shaded by 1).
    for (long col = 0; col < cols; ++col) {
      const auto i = static_cast<std::size_t>(col);
      written[i] = kind[i] == kUnwritten ? 0 : 1;
      if (kind[i] == kBlend) shade[i] = 1.0;
    }
    RowCells blends;
    blends.count = cols;
    blends.z = current->data();
    blends.shade = shade.data();
    blends.kind = kind.data();
    blends.entry = colourSet.data();
    blends.breaks = fetched.data();
    blends.colours = colours.data();
    blendRow(blends, weights);
    pixels.write(r, cols, colours.data(), anyUnwritten ? written.data() : nullptr);

    // Row r becomes the row below, row r - 1 the current one.
    std::swap(below, current);
    std::swap(current, above);
    belowValid = true;
  }
}

}  // namespace gv::analysis
