// gv info for grids: opens the grid through a gvGrid and describes its
// header and statistics.
#include <string>

#include "description.h"
#include "file_kinds.h"
#include "grid_client.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;
using gv::platform::Variant;

bool claimsGrid(const std::string& path) { return !gridFormatOfName(path).empty(); }

// Opens the grid in memory, reads header and statistics into locals, and prints the description in
// one go at the end. A failed open or a missing header therefore returns before any part of the
// description appears.
int describeGrid(const std::string& path, bool json, bool progressLines) {
  ComPtr<IgvGrid> grid = newGrid();
  if (!grid) return kExitFailure;

  Reporter reporter(progressLines);
  Bstr name(path);
  VARIANT_BOOL opened = 0;
  grid->Open(name.get(), gvUnknown, -1, gvUseExtension, &reporter, &opened);
  reporter.finishBar();
  if (!opened) return failOpen(grid.get(), path);

  gvDataType type = gvUnknown;
  grid->get_DataType(&type);
  ComPtr<IgvHeader> header;
  grid->get_Header(header.put());
  if (!header) return failFrom(grid.get());

  // The getters' results are not checked, so each number starts at 0 and keeps it if a getter
  // leaves its argument alone. Only the header pointer is tested, since the calls below go through
  // it.
  LONG cols = 0, rows = 0;
  double dX = 0, dY = 0, xll = 0, yll = 0;
  Variant nodata, minimum, maximum;
  Bstr projection, notes;
  header->get_NumberCols(&cols);
  header->get_NumberRows(&rows);
  header->get_dX(&dX);
  header->get_dY(&dY);
  header->get_XllCenter(&xll);
  header->get_YllCenter(&yll);
  header->get_NodataValue(nodata.get());
  header->get_Projection(projection.out());
  header->get_Notes(notes.out());
  grid->get_Minimum(minimum.get());
  grid->get_Maximum(maximum.get());

  // The header carries no-data as a double; shown in the grid's cell type.
  const double nodataValue = nodata.type() == VT_R8 ? nodata.get()->dblVal : 0.0;

  Description d;
  d.string("kind", "kind", "grid");
  d.string("dataType", "data type", dataTypeName(type));
  d.string("fileType", "file type", gridFormatOfName(path));
  // Each entry takes a key and a label, then the JSON text and the text for a reader. Whole
  // numbers read the same in both, so the same text is passed twice.
  d.number("cols", "columns", shortest(static_cast<long>(cols)), shortest(static_cast<long>(cols)));
  d.number("rows", "rows", shortest(static_cast<long>(rows)), shortest(static_cast<long>(rows)));
  d.number("dX", "dX", numberText(dX, gvDouble, true), numberText(dX, gvDouble, false));
  d.number("dY", "dY", numberText(dY, gvDouble, true), numberText(dY, gvDouble, false));
  d.number("xllCenter", "xllCenter", numberText(xll, gvDouble, true), numberText(xll, gvDouble, false));
  d.number("yllCenter", "yllCenter", numberText(yll, gvDouble, true), numberText(yll, gvDouble, false));
  // The grid's own type is passed here, not gvDouble as for the cell size and origin. A no-data
  // variant that is not VT_R8 has already become 0.
  d.number("nodata", "no-data", numberText(nodataValue, type, true), numberText(nodataValue, type, false));
  d.number("min", "minimum", variantNumber(*minimum.get(), true), variantNumber(*minimum.get(), false));
  d.number("max", "maximum", variantNumber(*maximum.get(), true), variantNumber(*maximum.get(), false));
  d.string("projection", "projection", projection.utf8());
  d.string("notes", "notes", notes.utf8());
  d.print(json);

  // The description is already out, so the result of closing does not change the exit status.
  VARIANT_BOOL closed = 0;
  grid->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
