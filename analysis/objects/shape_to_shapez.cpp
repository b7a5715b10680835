/*
 * Copies a shapefile into a new one in memory while setting the Z of its vertices from a grid.
 * Checks come first: both inputs, the grid's size, then whether the grid covers the shapefile's
 * extents. The fields are copied next, and then, shape by shape, drape sets the Z values before
 * the shape and its row of attributes go in. A failure part-way returns null and drops the
 * unfinished output.
 */
#include "objects/shape_to_shapez.h"

#include "gv/frame/errors.h"
#include "gv/platform/variant.h"
#include "objects/forwarded_code.h"
#include "objects/grid_cells.h"
#include "objects/new_shapefile.h"

namespace gv::analysis::objects {
namespace {

namespace frame = gv::frame;
using gv::platform::ComPtr;

// The grid's extent between its outer cell centres holds the shapefile's
// extents, edges included (a comparison with NaN is no).
bool gridHolds(IgvGrid& grid, const GridShape& shape, IgvBoundBox& box) {
  double left = 0, top = 0, right = 0, bottom = 0;
  // Row 0 is the top row, so cell (0, 0) gives left and top and the last cell gives right and
  // bottom; with 10 columns and 5 rows that is cell (9, 4).
  grid.CellToProj(0, 0, &left, &top);
  grid.CellToProj(static_cast<LONG>(shape.columns - 1), static_cast<LONG>(shape.rows - 1), &right, &bottom);
  double xMin = 0, yMin = 0, zMin = 0, xMax = 0, yMax = 0, zMax = 0;
  box.GetBounds(&xMin, &yMin, &zMin, &xMax, &yMax, &zMax);
  return xMin >= left && xMax <= right && yMin >= bottom && yMax <= top;
}

// Every point of the shape gets the value of the cell under it as Z (0 for
// a value that is no number).
void drape(IgvShape& shape, IgvGrid& grid) {
  LONG points = 0;
  shape.get_NumPoints(&points);
  gv::platform::Variant value;
  for (LONG k = 0; k < points; ++k) {
    ComPtr<IgvPoint> point;
    shape.get_Point(k, point.put());
    if (!point) continue;
    double x = 0, y = 0;
    point->get_X(&x);
    point->get_Y(&y);
    LONG column = 0, row = 0;
    grid.ProjToCell(x, y, &column, &row);
    // The variant is reused for each point, so whatever the last read left in it is released
    // before the next one.
    VariantClear(value.get());
    grid.get_Value(column, row, value.get());
    point->put_Z(numberOf(*value.get()));
  }
}

}  // namespace

IgvShapefile* shapeToShapeZ(frame::CommonState& common, IgvShapefile* input, IgvGrid* grid) {
  // Stands before the first check so that all codes recorded below fall within its scope.
  frame::GlobalCallbackScope globalOnly(common);
  if (!input || !grid) {
    common.recordError(frame::kParameterWasNull);
    return nullptr;
  }
  const GridShape shape = gridShape(*grid);
  if (shape.columns <= 0 || shape.rows <= 0) {
    common.recordError(frame::kRowsOrColumnsZero);
    return nullptr;
  }
  ComPtr<IgvBoundBox> extents;
  input->get_Extents(extents.put());
  if (!extents) {
    common.recordError(codeOf(*input, frame::kUnableToRetrieveComObject));
    return nullptr;
  }
  // drape does not compare column and row with the grid's size, so a shapefile reaching outside is
  // turned away here.
  if (!gridHolds(*grid, shape, *extents.get())) {
    common.recordError(frame::kGridSmallerThanShapefile);
    return nullptr;
  }

  gvShpfileType type = gvSHP_NULLSHAPE;
  input->get_ShapefileType(&type);
  ComPtr<IgvShapefile> out = newShapefileInMemory(common, type);
  if (!out) return nullptr;
  VARIANT_BOOL ok = VARIANT_FALSE;

  LONG fields = 0;
  input->get_NumFields(&fields);
  // Fields go in before the shapes and keep their indices, because the cell copy below uses the
  // same i for both files.
  for (LONG i = 0; i < fields; ++i) {
    ComPtr<IgvField> field;
    input->get_Field(i, field.put());
    LONG at = i;
    out->EditInsertField(field.get(), &at, nullptr, &ok);
  }

  LONG shapes = 0;
  input->get_NumShapes(&shapes);
  gv::platform::Variant cell;
  for (LONG s = 0; s < shapes; ++s) {
    ComPtr<IgvShape> item;
    input->get_Shape(s, item.put());
    // A shape left out would move every later row of attributes: stop.
    if (!item) {
      common.recordError(codeOf(*input, frame::kUnableToRetrieveComObject));
      return nullptr;
    }
    drape(*item.get(), *grid);
    // A copy, since the call takes the index by pointer and the loop counter must not change.
    LONG at = s;
    out->EditInsertShape(item.get(), &at, &ok);
    for (LONG i = 0; i < fields; ++i) {
      VariantClear(cell.get());
      input->get_CellValue(i, s, cell.get());
      out->EditCellValue(i, s, *cell.get(), &ok);
    }
  }
  return out.detach();
}

}  // namespace gv::analysis::objects
