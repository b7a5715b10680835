#include "objects/grid_to_shapefile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/variant_values.h"
#include "gv/platform/bstr.h"
#include "gv/platform/object_maker.h"
#include "gv/platform/variant.h"
#include "objects/grid_cells.h"
#include "objects/row_companion_choice.h"
#include "polygonize/cell_codes.h"
#include "polygonize/polygonizer.h"

namespace gv::analysis::objects {
namespace {

using gv::platform::ComPtr;
namespace pz = gv::analysis::polygonize;

// The connection grid through its interface: one Value per cell asked for
// (only junctions ask), its no-data value read once.
class ConnectionGrid final : public pz::Connections {
 public:
  explicit ConnectionGrid(IgvGrid* grid) : grid_(grid) {
    if (grid_) shape_ = gridShape(*grid_);
  }
  bool present() const override { return grid_ != nullptr; }
  bool unchanged() override { return !grid_ || stillShaped(*grid_, shape_); }
  double value(long column, long row) override {
    gv::platform::Variant v;
    grid_->get_Value(static_cast<LONG>(column), static_cast<LONG>(row), v.get());
    return numberOf(*v.get());
  }
  double nodata() override {
    if (!nodataRead_) {
      ComPtr<IgvHeader> header;
      grid_->get_Header(header.put());
      if (header) {
        gv::platform::Variant v;
        header->get_NodataValue(v.get());
        nodata_ = numberOf(*v.get());
      }
      nodataRead_ = true;
    }
    return nodata_;
  }

 private:
  IgvGrid* grid_;
  GridShape shape_;
  bool nodataRead_ = false;
  double nodata_ = 0;
};

// Each ring becomes a gvShape of one part whose points are new gvPoints at
// the working grid's CellToProj of the ring's cells, inserted into the
// output shapefile with the running polygon count as requested index, its
// PolygonID the value truncated toward zero (saturated to 32 bits). Shapes
// and points come from their class factories, found once; a shape that
// offers IgvShapePoints takes a ring's coordinates in one call instead of a
// gvPoint per vertex (GV_CELL_BY_CELL=1 makes the points anyway).
class ShapeWriter final : public pz::PolygonSink {
 public:
  ShapeWriter(gv::frame::CommonState& state, IgvGrid& working, IgvShapefile& out)
      : state_(state), working_(working), out_(out), shapes_(CLSID_gvShape), points_(CLSID_gvPoint) {}

  bool polygon(const std::vector<pz::RingPoint>& points, double value) override {
    ComPtr<IgvShape> shape = shapes_.make();
    if (!shape) {
      state_.recordError(gv::frame::kUnableToRetrieveComObject);
      return false;
    }
    VARIANT_BOOL ok = 0;
    shape->Create(gvSHP_POLYGON, &ok);
    LONG part = 0;
    shape->InsertPart(0, &part, &ok);
    ComPtr<IgvShapePoints> vertices;
    if (rowCompanionsWanted()) shape->QueryInterface(IID_IgvShapePoints, vertices.putVoid());
    if (vertices && !points.empty()) {
      // Each requested index is at least the number of points inserted
      // before it, so every point goes to the end: the same shape as one
      // InsertPoint per point.
      xy_.resize(2 * points.size());
      for (std::size_t i = 0; i < points.size(); ++i)
        working_.CellToProj(static_cast<LONG>(points[i].x), static_cast<LONG>(points[i].y), &xy_[2 * i],
                            &xy_[2 * i + 1]);
      LONG index = static_cast<LONG>(points.front().index);
      vertices->InsertPoints(&index, static_cast<LONG>(points.size()), xy_.data(), &ok);
    } else {
      for (const pz::RingPoint& p : points) {
        ComPtr<IgvPoint> point = points_.make();
        if (!point) {
          state_.recordError(gv::frame::kUnableToRetrieveComObject);
          return false;
        }
        double x = 0, y = 0;
        working_.CellToProj(static_cast<LONG>(p.x), static_cast<LONG>(p.y), &x, &y);
        point->put_X(x);
        point->put_Y(y);
        LONG index = static_cast<LONG>(p.index);
        shape->InsertPoint(point.get(), &index, &ok);
      }
    }
    LONG index = polygons_;
    out_.EditInsertShape(shape.get(), &index, &ok);
    shape.reset();
    VARIANT id;
    VariantInit(&id);
    id.vt = VT_I4;
    const double t = std::trunc(value);
    id.lVal = t >= 2147483647.0 ? 2147483647 : static_cast<LONG>(t);
    out_.EditCellValue(0, index, id, &ok);
    ++polygons_;
    return true;
  }

 private:
  gv::frame::CommonState& state_;
  IgvGrid& working_;
  IgvShapefile& out_;
  const gv::platform::ObjectMaker<IgvShape> shapes_;
  const gv::platform::ObjectMaker<IgvPoint> points_;
  std::vector<double> xy_;
  LONG polygons_ = 0;
};

// The bytes of a working cell: what the grid's codes need, or more with
// GV_POLYGONIZE_CODE_BYTES=2 or 4 in the environment, so that the three
// widths can be compared on the same grid (the tests do).
int codeBytes(const pz::CellCodes& table) {
  const char* setting = std::getenv("GV_POLYGONIZE_CODE_BYTES");
  const int wanted = setting ? std::atoi(setting) : 0;
  return (wanted == 2 || wanted == 4) && wanted > table.bytesPerCode() ? wanted : table.bytesPerCode();
}

// The class grid as codes, read once by rows (through its row companion
// when it has one); a code of 0 or more for every value of 0 or more.
std::vector<std::int32_t> readClasses(IgvGrid& grid, long cols, long rows, pz::CellCodes& table) {
  std::vector<std::int32_t> codes(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
  std::vector<double> row(static_cast<std::size_t>(cols));
  GridRowAccess cells(grid);
  std::int32_t* to = codes.data();
  for (long r = 0; r < rows; ++r) {
    cells.read(r, 0, cols, row.data());
    for (const double v : row) *to++ = table.of(v);
  }
  return codes;
}

}  // namespace

IgvShapefile* gridToShapefile(gv::frame::CommonState& state, IgvGrid* grid, IgvGrid* connection) {
  if (!grid) {
    state.recordError(gv::frame::kParameterWasNull);
    return nullptr;
  }
  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  gv::platform::Variant nodata;
  gvDataType type = gvUnknown;
  {
    ComPtr<IgvHeader> header;
    grid->get_Header(header.put());
    if (header) {
      header->get_NumberCols(&cols);
      header->get_NumberRows(&rows);
    }
    grid->get_DataType(&type);
    if (header) {
      header->get_NodataValue(nodata.get());
      header->get_dX(&dX);
      header->get_dY(&dY);
      header->get_XllCenter(&xll);
      header->get_YllCenter(&yll);
    }
  }
  if (cols <= 0 || rows <= 0) {
    state.recordError(gv::frame::kRowsOrColumnsZero);
    return nullptr;
  }
  // A no-data value of 0 or more would be taken for a class (and the region
  // pass would never end on it): refused before any work.
  double N = 0;
  if (!gv::frame::variantToDouble(*nodata.get(), N) || !(N < 0)) {
    state.recordError(gv::frame::kInvalidParameterValue);
    return nullptr;
  }

  // The working grid has the doubled resolution's georeference: cell sizes
  // dX/2 and dY/2, the lower-left centre half an input cell further out and
  // 2 rows + 1 rows, so its CellToProj places every working cell. Its cells
  // are held here (as codes), so it is made one column wide: CellToProj
  // does not depend on the number of columns, and the grid holds no cells
  // that nothing would read.
  ComPtr<IgvGrid> working;
  ComPtr<IgvHeader> workingHeader;
  if (FAILED(gv::platform::createInstance(CLSID_gvGrid, working)) || !working ||
      FAILED(gv::platform::createInstance(CLSID_gvHeader, workingHeader)) || !workingHeader) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  workingHeader->put_dX(dX / 2);
  workingHeader->put_dY(dY / 2);
  workingHeader->put_XllCenter(xll - dX / 2);
  workingHeader->put_YllCenter(yll - dY / 2);
  workingHeader->put_NodataValue(*nodata.get());
  workingHeader->put_NumberCols(1);
  workingHeader->put_NumberRows(2 * rows + 1);
  VARIANT_BOOL ok = 0;
  gv::platform::Bstr noName(u"");
  working->CreateNew(noName.get(), workingHeader.get(), type, *nodata.get(), -1, gvUseExtension,
                     state.callbackInEffect(), &ok);
  workingHeader.reset();
  if (!ok) {
    LONG code = 0;
    working->get_LastErrorCode(&code);
    state.recordError(code != 0 ? static_cast<long>(code) : static_cast<long>(gv::frame::kCouldntAllocateMemory));
    return nullptr;
  }
  struct Closer {
    IgvGrid* grid;
    ~Closer() {
      VARIANT_BOOL closed = 0;
      grid->Close(&closed);
    }
  } closer{working.get()};

  pz::CellCodes table(N);
  ConnectionGrid connections(connection);
  std::vector<std::int32_t> codes = readClasses(*grid, cols, rows, table);
  std::unique_ptr<pz::Polygonizer> polygonizer =
      pz::makePolygonizer(state, cols, rows, std::move(codes), table, connections, codeBytes(table));
  polygonizer->expand();
  if (!polygonizer->markBorders()) return nullptr;

  ComPtr<IgvShapefile> out;
  ComPtr<IgvField> field;
  if (FAILED(gv::platform::createInstance(CLSID_gvShapefile, out)) || !out ||
      FAILED(gv::platform::createInstance(CLSID_gvField, field)) || !field) {
    state.recordError(gv::frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  out->CreateNew(noName.get(), gvSHP_POLYGON, &ok);
  if (!ok) {
    LONG code = 0;
    out->get_LastErrorCode(&code);
    state.recordError(code != 0 ? static_cast<long>(code) : static_cast<long>(gv::frame::kUnrecoverableError));
    return nullptr;
  }
  gv::platform::Bstr name(u"PolygonID");
  field->put_Name(name.get());
  field->put_Type(gvINTEGER);
  field->put_Width(10);
  LONG fieldIndex = 0;
  out->EditInsertField(field.get(), &fieldIndex, state.callbackInEffect(), &ok);
  field.reset();
  ShapeWriter writer(state, *working.get(), *out.get());
  if (!polygonizer->createPolygons(writer)) return nullptr;
  return out.detach();
}

}  // namespace gv::analysis::objects
