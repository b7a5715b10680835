/*
 * Copies the cells of a whole grid to a SAFEARRAY and back, one row at a time through a buffer of
 * doubles. Both directions first compare the grid's data type with the one asked for, then take
 * the size from the grid and lay the cells out row after row. A type mismatch returns false
 * without recording an error; the other failures record one.
 */
#include "objects/grid_arrays.h"

#include <vector>

#include "gv/frame/errors.h"
#include "gv/platform/safearray_access.h"
#include "gv/platform/variant.h"
#include "objects/grid_cells.h"

namespace gv::analysis::objects {

namespace frame = gv::frame;
using gv::platform::Variant;

namespace {
// An element as the VARIANT of its own type.
Variant variantOf(SHORT v) { return Variant::fromShort(v); }
Variant variantOf(LONG v) { return Variant::fromLong(v); }
Variant variantOf(FLOAT v) { return Variant::fromFloat(v); }
Variant variantOf(DOUBLE v) { return Variant::fromDouble(v); }
}  // namespace

template <class T>
bool copyGridToArray(frame::CommonState& common, IgvGrid* grid, gvDataType type, SAFEARRAY*& array) {
  if (!grid) {
    common.recordError(frame::kParameterWasNull);
    return false;
  }
  gvDataType actual = gvInvalidDataType;
  grid->get_DataType(&actual);
  if (actual != type) return false;
  GridShape shape = gridShape(*grid);
  // A negative count becomes 0 before the cast, which would otherwise turn -1 into a huge size.
  const std::size_t columns = static_cast<std::size_t>(std::max(shape.columns, 0L));
  const std::size_t rows = static_cast<std::size_t>(std::max(shape.rows, 0L));
  auto out = gv::platform::SafeArray::create(gv::platform::kArrayElementType<T>, static_cast<ULONG>(rows * columns));
  if (!out) {
    common.recordError(frame::kCouldntAllocateMemory);
    return false;
  }
  {
    // The inner block ends the view and the row access before giveTo hands the array over, so
    // neither outlives the transfer.
    gv::platform::SafeArrayView<T> view(out.get());
    GridRowAccess cells(*grid);
    std::vector<double> row(columns);
    for (std::size_t r = 0; r < rows; ++r) {
      cells.read(static_cast<long>(r), 0, static_cast<long>(columns), row.data());
      // With 4 columns, row 2 and column 3 land at element 2 * 4 + 3 = 11. Passing through double
      // loses nothing for the four element types.
      for (std::size_t c = 0; c < columns; ++c) view[r * columns + c] = static_cast<T>(row[c]);
    }
  }
  if (FAILED(out.giveTo(array))) {
    common.recordError(frame::kInvalidParameterValue);
    return false;
  }
  return true;
}

template <class T>
bool copyArrayToGrid(frame::CommonState& common, SAFEARRAY* array, IgvGrid* grid, gvDataType type) {
  if (!grid || !array) {
    common.recordError(frame::kParameterWasNull);
    return false;
  }
  gvDataType actual = gvInvalidDataType;
  grid->get_DataType(&actual);
  if (actual != type) return false;
  gv::platform::SafeArrayView<const T> view(array);
  if (!view) {
    common.recordError(frame::kInvalidVariantType);
    return false;
  }
  GridShape shape = gridShape(*grid);
  const std::size_t columns = static_cast<std::size_t>(std::max(shape.columns, 0L));
  const std::size_t rows = static_cast<std::size_t>(std::max(shape.rows, 0L));
  // An array longer than the grid is accepted and its surplus elements are ignored. A shorter one
  // is refused before a cell is written.
  if (view.size() < rows * columns) {
    common.recordError(frame::kInvalidParameterValue);
    return false;
  }
  GridRowAccess cells(*grid);
  std::vector<double> row(columns);
  for (std::size_t r = 0; r < rows; ++r) {
    if (!cells.byRows()) {
      // A grid without the companion gets each element as a VARIANT of the
      // element's own type.
      for (std::size_t c = 0; c < columns; ++c)
        grid->put_Value(static_cast<LONG>(c), static_cast<LONG>(r),
                        *variantOf(view[r * columns + c]).get());
      continue;
    }
    for (std::size_t c = 0; c < columns; ++c) row[c] = static_cast<double>(view[r * columns + c]);
    cells.write(static_cast<long>(r), 0, static_cast<long>(columns), row.data());
  }
  return true;
}

// The template bodies are visible only here, so each element type must be instantiated in this
// list; a forwarder using a further type would compile but fail to link.
#define GV_GRID_ARRAYS(T)                                                                            \
  template bool copyGridToArray<T>(frame::CommonState&, IgvGrid*, gvDataType, SAFEARRAY*&);          \
  template bool copyArrayToGrid<T>(frame::CommonState&, SAFEARRAY*, IgvGrid*, gvDataType);
GV_GRID_ARRAYS(FLOAT)
GV_GRID_ARRAYS(DOUBLE)
GV_GRID_ARRAYS(LONG)
GV_GRID_ARRAYS(SHORT)
#undef GV_GRID_ARRAYS

}  // namespace gv::analysis::objects
