#include "objects/grid_to_grid.h"

#include <vector>

#include "gv/frame/errors.h"
#include "gv/frame/object_progress.h"
#include "gv/platform/bstr.h"
#include "gv/platform/variant.h"
#include "objects/grid_cells.h"
#include "objects/grid_watch.h"

namespace gv::analysis::objects {

namespace frame = gv::frame;
using gv::platform::ComPtr;

namespace {

IgvGrid* changedUnder(frame::CommonState& common) {
  common.recordError(frame::kUnrecoverableError);
  return nullptr;
}

}  // namespace

IgvGrid* gridToGrid(frame::CommonState& common, IgvGrid* grid, gvDataType outType) {
  if (!grid) {
    common.recordError(frame::kParameterWasNull);
    return nullptr;
  }
  ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  GridShape shape = gridShape(*grid);
  if (!header || shape.columns <= 0 || shape.rows <= 0) {
    common.recordError(frame::kRowsOrColumnsZero);
    return nullptr;
  }
  ComPtr<IgvGrid> out;
  if (gv::platform::createInstance(CLSID_gvGrid, out) != S_OK || !out) {
    common.recordError(frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  gv::platform::Bstr noFile(u"");
  VARIANT_BOOL created = VARIANT_FALSE;
  out->CreateNew(noFile.get(), header.get(), outType, *shape.nodata.get(), 1, gvUseExtension,
                 common.callbackInEffect(), &created);
  // The created grid converts each cell to its own type, as Value does.
  // Through the row companions the cells travel as doubles, which is what
  // Value's conversion makes of every cell of a grid; a grid without them
  // hands its VARIANTs over unchanged.
  GridRowAccess in(*grid), target(*out.get());
  frame::ObjectProgress progress(common, "Grid2Grid");
  const std::int64_t total = static_cast<std::int64_t>(shape.rows) * shape.columns;
  std::vector<double> row(static_cast<std::size_t>(shape.columns));
  gv::platform::Variant value;
  GridWatch watch(*grid, shape, progress);
  for (long r = 0; r < shape.rows; ++r) {
    if (in.byRows() && target.byRows()) {
      // Reports before cells 0 ... columns - 1 of the row.
      progress.updateEach(static_cast<std::int64_t>(r) * shape.columns - 1, shape.columns, total);
      if (!watch.unchanged()) return changedUnder(common);
      in.read(r, 0, shape.columns, row.data());
      target.write(r, 0, shape.columns, row.data());
      continue;
    }
    for (long c = 0; c < shape.columns; ++c) {
      progress.update(c + static_cast<std::int64_t>(r) * shape.columns, total);
      if (!watch.unchanged()) return changedUnder(common);
      VariantClear(value.get());
      grid->get_Value(static_cast<LONG>(c), static_cast<LONG>(r), value.get());
      out->put_Value(static_cast<LONG>(c), static_cast<LONG>(r), *value.get());
    }
  }
  return out.detach();
}

}  // namespace gv::analysis::objects
