/*
 * Puts the four typed grids behind the single EngineGrid interface, so that callers can pick the
 * cell type at run time. makeEngineGrid chooses the instantiation, and each adapter owns one grid
 * and forwards calls to it. Values enter as doubles, or as a VARIANT for the no-data value, and
 * are converted to the cell type on the way in; single cells and extremes leave as VARIANTs of
 * that type, rows as doubles. Failure codes stay in the wrapped grid until lastErrorCode reads
 * them.
 */
#include "engine_grid.h"

#include <new>

#include "cell_values.h"
#include "gv/raster/typed_grid.h"

namespace gv::raster::objects {
namespace {

template <typename Grid>
class TypedEngineGrid final : public EngineGrid {
 public:
  using T = typename Grid::cell_type;
  using H = typename Grid::header_type;

  // Must name the instantiation truthfully, because convertFrom picks its downcast from this value
  // alone.
  DATA_TYPE dataType() const override {
    if constexpr (std::is_same_v<T, double>) return DOUBLE_TYPE;
    if constexpr (std::is_same_v<T, float>) return FLOAT_TYPE;
    if constexpr (std::is_same_v<T, std::int32_t>) return LONG_TYPE;
    return SHORT_TYPE;
  }

  bool open(const std::string& filename, bool inRam, GRID_TYPE type, ProgressFn cb) override {
    return grid_.open(filename.c_str(), inRam, type, cb);
  }

  InitializeResult initialize(const std::string& filename, const HeaderFields& fields, double initialValue,
                              bool inRam, GRID_TYPE type) override {
    T nodata{};
    // Converted before the grid is touched: a refused no-data value leaves the current content
    // open and records no error code, hence the separate result.
    if (!cellFromVariant(*fields.nodata.get(), nodata)) return InitializeResult::badNodata;
    H typed;
    // The setters ignore a size that is not above 0, so a dX of 0 or -5 leaves the typed header at
    // its default of 1.
    typed.setDx(fields.dX);
    typed.setDy(fields.dY);
    typed.setNodataValue(nodata);
    typed.setNotes(fields.notes.c_str());
    typed.setProjection(fields.projection.c_str());
    typed.setNumberCols(fields.columns);
    typed.setNumberRows(fields.rows);
    typed.setXllcenter(fields.xllCenter);
    typed.setYllcenter(fields.yllCenter);
    return grid_.initialize(filename.c_str(), typed, cellFromDouble<T>(initialValue), inRam, type)
               ? InitializeResult::ok
               : InitializeResult::failed;
  }

  bool close() override { return grid_.close(); }
  bool save(const std::string& filename, GRID_TYPE type, ProgressFn cb) override {
    return grid_.save(filename.c_str(), type, cb);
  }

  void getValue(long column, long row, VARIANT* out) override {
    cellToVariant(grid_.getValue(static_cast<int>(column), static_cast<int>(row)), out);
  }
  void setValue(long column, long row, double value) override {
    grid_.setValue(static_cast<int>(column), static_cast<int>(row), cellFromDouble<T>(value));
  }
  void getRow(long row, long first, long count, double* out) override {
    const H header = grid_.getHeader();
    T** rows = grid_.getArrayPtr();
    // The bounds are tested by subtraction so that first + count cannot overflow: with 10 columns
    // and a count of 4, first may be at most 6.
    if (rows && row >= 0 && row < header.getNumberRows() && first >= 0 && count <= header.getNumberCols() &&
        first <= header.getNumberCols() - count) {
      const T* cells = rows[row] + first;
      for (long i = 0; i < count; ++i) out[i] = static_cast<double>(cells[i]);
      return;
    }
    // Disk-based grids and runs that leave the grid go cell by cell; each cell outside yields the
    // no-data value and records code 1.
    for (long i = 0; i < count; ++i)
      out[i] = static_cast<double>(grid_.getValue(static_cast<int>(first + i), static_cast<int>(row)));
  }
  void setRow(long row, long first, long count, const double* values) override {
    grid_.setRowValues(static_cast<int>(row), static_cast<int>(first), static_cast<int>(count), values);
  }
  void clear(double value) override { grid_.clear(cellFromDouble<T>(value)); }
  void maximum(VARIANT* out) override { cellToVariant(grid_.maximum(), out); }
  void minimum(VARIANT* out) override { cellToVariant(grid_.minimum(), out); }
  bool inRam() const override { return grid_.inRam(); }
  void projToCell(double x, double y, long& column, long& row) const override {
    grid_.ProjToCell(x, y, column, row);
  }
  void cellToProj(long column, long row, double& x, double& y) const override {
    grid_.CellToProj(column, row, x, y);
  }
  long lastErrorCode() override { return grid_.LastErrorCode(); }

  HeaderFields header() const override {
    const H typed = grid_.getHeader();
    HeaderFields fields;
    fields.dX = typed.getDx();
    fields.dY = typed.getDy();
    VARIANT nodata;
    // Initialises the VARIANT itself, so the declaration above can leave it unset.
    cellToVariant(typed.getNodataValue(), &nodata);
    fields.nodata = gv::platform::Variant::attach(nodata);
    fields.notes = typed.getNotes();
    fields.projection = typed.getProjection();
    fields.columns = typed.getNumberCols();
    fields.rows = typed.getNumberRows();
    fields.xllCenter = typed.getXllcenter();
    fields.yllCenter = typed.getYllcenter();
    return fields;
  }

  bool openAsciiExactly(const std::string& filename, ProgressFn cb, CellTypeFits& fits) override {
    return grid_.openAsciiExactly(filename.c_str(), cb, fits);
  }
  CellTypeFits cellTypeFits() const override { return grid_.cellTypeFits(); }
  bool convertFrom(EngineGrid& source) override;

  Grid& typed() { return grid_; }

 private:
  Grid grid_;
};

// The downcasts are unchecked: they hold only while every EngineGrid is a TypedEngineGrid whose
// dataType matches its cells. Another implementation of the interface must not be passed as
// source.
template <typename Grid>
bool TypedEngineGrid<Grid>::convertFrom(EngineGrid& source) {
  switch (source.dataType()) {
    case DOUBLE_TYPE: return grid_.convertFrom(static_cast<TypedEngineGrid<dGrid>&>(source).typed());
    case FLOAT_TYPE: return grid_.convertFrom(static_cast<TypedEngineGrid<fGrid>&>(source).typed());
    case LONG_TYPE: return grid_.convertFrom(static_cast<TypedEngineGrid<lGrid>&>(source).typed());
    case SHORT_TYPE: return grid_.convertFrom(static_cast<TypedEngineGrid<sGrid>&>(source).typed());
    default: return false;
  }
}

}  // namespace

// Returns null for a value that is not a cell type, such as INVALID_DATA_TYPE, so callers must
// test the result.
std::unique_ptr<EngineGrid> makeEngineGrid(DATA_TYPE type) {
  switch (type) {
    case DOUBLE_TYPE: return std::make_unique<TypedEngineGrid<dGrid>>();
    case FLOAT_TYPE: return std::make_unique<TypedEngineGrid<fGrid>>();
    case LONG_TYPE: return std::make_unique<TypedEngineGrid<lGrid>>();
    case SHORT_TYPE: return std::make_unique<TypedEngineGrid<sGrid>>();
    default: return nullptr;
  }
}

}  // namespace gv::raster::objects
