// grid: a grid whose cell type is chosen at run time. It owns at most one
// typed grid (dGrid, fGrid, lGrid or sGrid), chosen from the file when a grid
// is opened and from a DATA_TYPE when one is created, and carries every cell
// value, statistic and no-data value as a double.
//
// Conversions from double: float grids take the nearest float; long grids
// truncate toward zero; short grids truncate toward zero and keep the low
// 16 bits (two's complement), so 70000.7 becomes 4464. Long values beyond
// the 32-bit range saturate at its ends, a short grid reduces the value
// truncated to 64 bits (saturated), and NaN becomes 0 for both: no
// conversion has undefined behaviour.
//
// Not copyable: two grids must never own one typed grid.
#pragma once

#include <memory>
#include <variant>

#include "gv/raster/export.h"
#include "gv/raster/header.h"
#include "gv/raster/typed_grid.h"
#include "gv/raster/types.h"

namespace gv::raster {

class GV_RASTER_API grid {
 public:
  grid();
  ~grid();
  grid(const grid&) = delete;
  grid& operator=(const grid&) = delete;

  // Asks the grid manager for the file's cell type and opens it with the
  // matching typed grid. An unknown cell type fails with no code and no typed
  // grid; a failed typed open keeps the typed grid so its code is readable.
  bool open(const char* filename, bool inRam = true, GRID_TYPE type = USE_EXTENSION,
            ProgressFn cb = nullptr);
  // Creates a typed grid of dataType; any other dataType fails with no code.
  bool initialize(const char* filename, header h, double initialValue, DATA_TYPE dataType,
                  bool inRam = true, GRID_TYPE type = USE_EXTENSION);
  bool save(const char* filename, GRID_TYPE type = USE_EXTENSION, ProgressFn cb = nullptr);
  // Closes and destroys the typed grid; true when there is none.
  bool close();

  // Without a typed grid: 0.
  double getValue(int column, int row);
  // Like getValue (a cell outside records 1); without a typed grid the
  // default no-data value -1.
  double operator()(int column, int row);
  void setValue(int column, int row, double value);
  void clear(double value);
  // Without a typed grid: -1.
  double maximum();
  double minimum();
  // Without a typed grid: true.
  bool inRam();
  // INVALID_DATA_TYPE without a typed grid.
  DATA_TYPE getDataType() const;
  // Without a typed grid: a default header.
  header getHeader();
  // Everything but the dimensions, through the typed grid's setHeader.
  void setHeader(header h);
  void ProjToCell(double x, double y, long& column, long& row);
  void CellToProj(long column, long row, double& x, double& y);
  // The typed grid's code (read and reset); 0 without a typed grid.
  long LastErrorCode();

 private:
  header copyToHeader();
  static dHeader dh_copyFromHeader(header& h);
  static fHeader fh_copyFromHeader(header& h);
  static lHeader lh_copyFromHeader(header& h);
  static sHeader sh_copyFromHeader(header& h);

  std::variant<std::monostate, std::unique_ptr<dGrid>, std::unique_ptr<fGrid>,
               std::unique_ptr<lGrid>, std::unique_ptr<sGrid>>
      grid_;
};

}  // namespace gv::raster
