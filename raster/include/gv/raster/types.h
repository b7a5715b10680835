// Enumerations and the progress callback of the grid engine. The numeric
// values are part of the interface: they equal the automation enums
// gvGridFileType and gvDataType, and DATA_TYPE is also the type code stored
// in binary grid files.
#pragma once

namespace gv::raster {

// File format of a grid.
enum GRID_TYPE {
  INVALID_GRID_TYPE = -1,
  ASCII_GRID = 0,
  BINARY_GRID = 1,
  ESRI_GRID = 2,
  SDTS_GRID = 3,
  USE_EXTENSION = 4,  // decide from the file name
};

// Cell type of a grid.
enum DATA_TYPE {
  INVALID_DATA_TYPE = -1,
  SHORT_TYPE = 0,
  LONG_TYPE = 1,
  FLOAT_TYPE = 2,
  DOUBLE_TYPE = 3,
};

// Progress callback of the engine: an integer percentage and a message
// naming the operation. Reports are made only when the percentage grows
// within one operation; a null pointer means no reports. Failures are never
// reported through it.
using ProgressFn = void (*)(int percent, const char* message);

}  // namespace gv::raster
