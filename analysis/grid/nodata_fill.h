// Filling no-data cells from their valid neighbours. Each pass gives every
// no-data cell that sees a valid cell along one of its eight rays (the four
// axis directions and the four diagonals) the inverse-distance-squared
// weighted mean of the nearest valid cell on each such ray, distances in
// map units (dX across, dY down, their hypotenuse diagonally). Passes repeat,
// with the cells filled so far counting as valid, until a pass fills
// nothing: every no-data cell connected to data is filled, a grid without
// data stays as it is. Each pass reads only the values valid before it, so
// the result does not depend on the order cells are visited in.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace gv::analysis::grid {

// values: rows x columns, row 0 first; valid: 1 for cells with data.
// Filled cells get their value and valid 1. progress(filled, total) after
// each pass; the result is the number of cells filled.
std::int64_t fillNoData(std::vector<double>& values, std::vector<std::uint8_t>& valid, long columns,
                        long rows, double dX, double dY,
                        const std::function<void(std::int64_t, std::int64_t)>& progress = {});

}  // namespace gv::analysis::grid
