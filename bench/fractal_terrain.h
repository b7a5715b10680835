// A fractal terrain model for the benchmark inputs: seven octaves of smooth
// gradient noise (the middle ones ridged) over a tile, between roughly 150 m
// and 2100 m, with valleys, ridges and slopes in every direction as a real
// DEM has. Positions are fractions of a 4000-cell tile, so smaller grids are
// the tile's north-west part at the same detail.
#pragma once

namespace gv::bench {

// Elevation in metres at (x, y), in fractions of the tile.
double terrainElevation(double x, double y);

}  // namespace gv::bench
