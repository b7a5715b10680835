// The D8 flow-direction code: the direction from a cell to the neighbour it
// drains into, 1..8 counter-clockwise from east with row 0 the top row
// (E, NE, N, NW, W, SW, S, SE), -1 for no direction. Flow-direction grids
// written by the stream network and read as connection grids by the
// polygonizer both use it, so it lives here once.
#pragma once

namespace gv::analysis::d8 {

inline constexpr int kNone = -1;

struct Offset {
  int column;
  int row;
};

// kOffsets[code - 1] is the neighbour of code `code`.
inline constexpr Offset kOffsets[8] = {
    {+1, 0}, {+1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, +1}, {0, +1}, {+1, +1},
};

inline constexpr bool isDirection(int code) { return code >= 1 && code <= 8; }

// The neighbour of a direction code; {0, 0} for a code that is no direction.
inline constexpr Offset offsetOf(int code) {
  return isDirection(code) ? kOffsets[code - 1] : Offset{0, 0};
}

// The code of the general direction of a target `columns`, `rows` away: only
// the signs count, so a target further than one cell is coded by the way it
// lies; the cell itself gives 0.
inline constexpr int codeOf(int columns, int rows) {
  const int dc = (columns > 0) - (columns < 0);
  const int dr = (rows > 0) - (rows < 0);
  for (int code = 1; code <= 8; ++code)
    if (kOffsets[code - 1].column == dc && kOffsets[code - 1].row == dr) return code;
  return 0;
}

// The diagonal codes, the ones a connection grid is consulted for.
inline constexpr int kNorthEast = 2;
inline constexpr int kNorthWest = 4;
inline constexpr int kSouthWest = 6;
inline constexpr int kSouthEast = 8;

}  // namespace gv::analysis::d8
