// The typed grid a gvGrid owns, behind one interface so the object does not
// care which of dGrid, fGrid, lGrid and sGrid it holds. Values cross as
// VARIANTs of the cell type and as doubles on their way in.
#pragma once

#include <memory>
#include <string>

#include "gv/platform/variant.h"
#include "gv/raster/cell_type_fits.h"
#include "gv/raster/types.h"

namespace gv::raster::objects {

// A type-neutral header as a client hands it in (or gets it back): the
// no-data value keeps the VARIANT it came as, so it can be converted
// straight to the cell type.
struct HeaderFields {
  double dX = 1.0;
  double dY = 1.0;
  gv::platform::Variant nodata;
  std::string notes;
  std::string projection;
  long columns = 0;
  long rows = 0;
  double xllCenter = 0.0;
  double yllCenter = 0.0;
};

class EngineGrid {
 public:
  virtual ~EngineGrid() = default;

  virtual DATA_TYPE dataType() const = 0;

  virtual bool open(const std::string& filename, bool inRam, GRID_TYPE type, ProgressFn cb) = 0;
  enum class InitializeResult { ok, badNodata, failed };
  // badNodata: the header's no-data VARIANT has a type the conversion
  // refuses; nothing was created. failed: the engine refused (its code).
  virtual InitializeResult initialize(const std::string& filename, const HeaderFields& fields,
                                      double initialValue, bool inRam, GRID_TYPE type) = 0;
  virtual bool close() = 0;
  virtual bool save(const std::string& filename, GRID_TYPE type, ProgressFn cb) = 0;

  // The cell (outside the grid: the no-data value, engine code 1).
  virtual void getValue(long column, long row, VARIANT* out) = 0;
  // value already converted to double; outside the grid: engine code 1.
  virtual void setValue(long column, long row, double value) = 0;
  // Cells first .. first + count - 1 of row, each as getValue gives it
  // (as a double) and each written as setValue writes it.
  virtual void getRow(long row, long first, long count, double* out) = 0;
  virtual void setRow(long row, long first, long count, const double* values) = 0;
  virtual void clear(double value) = 0;
  virtual void maximum(VARIANT* out) = 0;
  virtual void minimum(VARIANT* out) = 0;
  virtual bool inRam() const = 0;
  virtual void projToCell(double x, double y, long& column, long& row) const = 0;
  virtual void cellToProj(long column, long row, double& x, double& y) const = 0;
  // The engine's code, reset by the read.
  virtual long lastErrorCode() = 0;
  // The engine's header, no-data as a VARIANT of the cell type.
  virtual HeaderFields header() const = 0;

  // For the smallest cell type that holds a grid (gv/raster/typed_grid.h):
  // an ASCII grid read as doubles would read it into these cells, what the
  // cells allow, and this grid becoming source converted to its type.
  virtual bool openAsciiExactly(const std::string& filename, ProgressFn cb, CellTypeFits& fits) = 0;
  virtual CellTypeFits cellTypeFits() const = 0;
  virtual bool convertFrom(EngineGrid& source) = 0;
};

// A new, empty engine grid of the cell type; null for any other value.
std::unique_ptr<EngineGrid> makeEngineGrid(DATA_TYPE type);

}  // namespace gv::raster::objects
