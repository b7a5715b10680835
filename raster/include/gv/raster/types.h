// Enumerations and the progress callback of the grid engine. The numeric
// values are part of the interface: they equal the automation enums
// gvGridFileType and gvDataType, and DATA_TYPE is also the type code stored
// in binary grid files.
#pragma once

#include <cstddef>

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
// within one operation; an empty ProgressFn (nullptr) means no reports.
// Failures are never reported through it.
//
// It is a plain function, or a function with a context pointer handed back
// on every report, so that each caller's reports reach that caller (several
// grids may be reading at once, one inside another's callback) without any
// module-wide target.
class ProgressFn {
 public:
  using Plain = void (*)(int percent, const char* message);
  using WithContext = void (*)(void* context, int percent, const char* message);

  constexpr ProgressFn() = default;
  constexpr ProgressFn(std::nullptr_t) {}
  constexpr ProgressFn(Plain fn) : plain_(fn) {}
  constexpr ProgressFn(WithContext fn, void* context) : withContext_(fn), context_(context) {}

  explicit constexpr operator bool() const { return plain_ != nullptr || withContext_ != nullptr; }
  void operator()(int percent, const char* message) const {
    if (withContext_) {
      withContext_(context_, percent, message);
    } else if (plain_) {
      plain_(percent, message);
    }
  }

 private:
  Plain plain_ = nullptr;
  WithContext withContext_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace gv::raster
