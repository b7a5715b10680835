// Grid headers: the geometry and georeference of a grid independent of its
// cells. The five header classes have the same members and differ only in
// the type of the no-data value, which matches the cell type of the grid
// that uses the header:
//   header  double  (type-neutral header of grid)
//   dHeader double  (dGrid)
//   fHeader float   (fGrid)
//   lHeader int32   (lGrid)
//   sHeader int16   (sGrid)
// A header is a plain value: copies share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gv/raster/export.h"

namespace gv::raster {

template <typename T>
class GV_RASTER_API basic_header {
 public:
  using nodata_type = T;
  // The longest projection or notes text a header keeps.
  static constexpr std::size_t kMaxTextLength = 255;

  // Accepted as is; the grid engine refuses non-positive dimensions where it
  // needs cells.
  long getNumberCols() const { return numberCols_; }
  void setNumberCols(long columns) { numberCols_ = columns; }
  long getNumberRows() const { return numberRows_; }
  void setNumberRows(long rows) { numberRows_ = rows; }

  T getNodataValue() const { return nodataValue_; }
  void setNodataValue(T value) { nodataValue_ = value; }

  // dX and dY stay positive: a value that is not greater than 0 (NaN
  // included) is ignored and the old value stays.
  double getDx() const { return dx_; }
  void setDx(double dx) {
    if (dx > 0.0) dx_ = dx;
  }
  double getDy() const { return dy_; }
  void setDy(double dy) {
    if (dy > 0.0) dy_ = dy;
  }

  // Centre of the lower-left cell (column 0, row rows - 1) in map units.
  double getXllcenter() const { return xllCenter_; }
  void setXllcenter(double x) { xllCenter_ = x; }
  double getYllcenter() const { return yllCenter_; }
  void setYllcenter(double y) { yllCenter_ = y; }

  // The texts keep their first 255 characters; a null text stores an empty
  // one. The getters return an independent copy.
  std::string getProjection() const { return projection_; }
  void setProjection(const char* text) { projection_ = clipped(text); }
  std::string getNotes() const { return notes_; }
  void setNotes(const char* text) { notes_ = clipped(text); }

 private:
  static std::string clipped(const char* text) {
    if (text == nullptr) return {};
    std::size_t n = 0;
    while (n < kMaxTextLength && text[n] != '\0') ++n;
    return std::string(text, n);
  }

  long numberCols_ = 0;
  long numberRows_ = 0;
  T nodataValue_ = static_cast<T>(-1);
  double dx_ = 1.0;
  double dy_ = 1.0;
  double xllCenter_ = 0.0;
  double yllCenter_ = 0.0;
  std::string projection_;
  std::string notes_;
};

// Distinct classes (not aliases), so a header and a dHeader are different
// types even though both carry a double no-data value. Exported like the
// grids they instantiate: a template instance is only as visible as its
// arguments.
class GV_RASTER_API header : public basic_header<double> {};
class GV_RASTER_API dHeader : public basic_header<double> {};
class GV_RASTER_API fHeader : public basic_header<float> {};
class GV_RASTER_API lHeader : public basic_header<std::int32_t> {};
class GV_RASTER_API sHeader : public basic_header<std::int16_t> {};

}  // namespace gv::raster
