// The arithmetic of a whole row at once, in vector lanes (four at a time
// where the processor has AVX, two with the SSE2 every x86-64 has, one
// elsewhere): the shading factors of the row's cells, then the blended
// colours. Each lane performs exactly the operations of the scalar rules of
// colouring.h, in the same order (square roots, divisions and conversions
// are correctly rounded in every width), so the pixels are the same to the
// last bit whichever width runs.
#pragma once

#include <cstdint>

#include "render/colouring.h"
#include "render/grid_render.h"

namespace gv::analysis {

// out[i] = shadingOf(fall[i], rise[i], lighting) for i in 0 .. count - 1.
void shadeRow(const double* fall, const double* rise, double* out, long count, const Lighting& lighting);

// What the first pass over a row decided for a cell.
enum CellKind : std::uint8_t {
  kDone,       // the pixel's colour is known (no-data, no break, random)
  kUnwritten,  // the pixel keeps the canvas
  kBlend,      // a gradient: weights and colour by blendRow
  kShade,      // hillshaded: weights and colour, times its shading factor, by blendRow
};

// One row after the first pass: each kBlend or kShade cell has its value z,
// the colours of its break (breaks[entry[i]]) and its factor (shade[i]: the
// shading factor, 1 for a gradient, which leaves the blend as it is).
struct RowCells {
  long count = 0;
  const double* z = nullptr;
  const double* shade = nullptr;
  const std::uint8_t* kind = nullptr;
  const std::uint32_t* entry = nullptr;
  const BreakColours* breaks = nullptr;
  std::uint32_t* colours = nullptr;  // written for kBlend and kShade cells only
};

// The colours of the row's kBlend and kShade cells, in cell order: a cell
// whose break has no valid model takes the weights of the last cell before
// it that had one; weights carries that from row to row.
void blendRow(const RowCells& row, Weights& weights);

// Four neighbouring cells of a row below the first, none in the last
// column, that share their break: z[0..3] all lie in break k (the first of
// the breakCount <= 2 bounds that holds them) and no stencil cell is the
// no-data value (z, and above[0..4] of the row above when the break
// hillshades). Then the stencil differences fall[0..3] = z - above[1..4]
// and rise[0..3] = z - above[0..3] are written and the result is true;
// otherwise nothing is written (the cells go one by one).
struct BlockBreak {
  const BreakBounds* bounds = nullptr;
  std::size_t breakCount = 0;
  std::size_t k = 0;
  bool shaded = false;
};
bool classifyBlock(const double* z, const double* above, double nodata, const BlockBreak& brk, double* fall,
                   double* rise);

}  // namespace gv::analysis
