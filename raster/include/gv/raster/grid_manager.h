// Format and cell-type detection, deletion and the availability of ESRI
// grids, independent of any open grid.
//
// A GridManager holds one use of ESRI's grid library for its lifetime, like
// every engine object, so that the library stays loaded while it lives.
#pragma once

#include "gv/raster/export.h"
#include "gv/raster/types.h"

namespace gv::raster {

class GV_RASTER_API GridManager {
 public:
  GridManager();
  ~GridManager();
  // A copy holds a use of its own.
  GridManager(const GridManager&);
  GridManager& operator=(const GridManager&) { return *this; }

  // True when an installation of ESRI's grid library was found, loaded and
  // set up (loading it now if no engine object holds it yet).
  bool canUseEsriGrids() const;

  // The format a name stands for; the engine's rule (gridTypeFromName).
  GRID_TYPE getGridType(const char* name) const;

  // The cell type a grid would be read as. USE_EXTENSION decides the format
  // from the name first. ASCII and SDTS grids: DOUBLE_TYPE. Binary grids:
  // the type code of the file (INVALID_DATA_TYPE when it cannot be read).
  // ESRI grids: LONG_TYPE for an integer layer, FLOAT_TYPE for a
  // floating-point one, INVALID_DATA_TYPE when the layer cannot be opened or
  // no library is ready. Anything else: INVALID_DATA_TYPE.
  DATA_TYPE getGridDataType(const char* name, GRID_TYPE type) const;

  // Removes a grid. ASCII and binary: the file, true even when it did not
  // exist. ESRI: the layer through the library when it is ready, true in any
  // case. SDTS: the named .DDF module when its file name starts with the
  // same four characters as the given one (without regard to case), true;
  // false for a name shorter than 4 characters. Anything else: false.
  bool deleteGrid(const char* name, GRID_TYPE type) const;
};

}  // namespace gv::raster
