/*
 * Runs three saves through the object interfaces, each ending in an exit status: 0 for success, 90
 * to 95 for the step that failed. Files are opened by bare name, so the process must already be in
 * the directory that holds them. Loading and editing come before mark, which leaves only the save
 * itself after the byte.
 */
#include "object_saves.h"

#include <unistd.h>

#include "gv/platform/bstr.h"
#include "gv/platform/com.h"
#include "gv/platform/variant.h"
#include "gv/typelib/gvfeature.h"
#include "gv/typelib/gvtable.h"

namespace gv::crash {
namespace {

using gv::platform::Bstr;
using gv::platform::ComPtr;

// _exit skips exit handlers and the flushing of stdio buffers, which a forked child holds as
// copies of its parent's.
void mark(int fd) {
  const char byte = 1;
  if (::write(fd, &byte, 1) != 1) ::_exit(90);
}

ComPtr<IgvShapefile> openBlocks() {
  ComPtr<IgvShapefile> file;
  if (FAILED(gv::platform::createInstance("Gvfeature.gvShapefile", file)) || !file) ::_exit(91);
  VARIANT_BOOL ok = 0;
  file->Open(Bstr("blocks.shp").get(), nullptr, &ok);
  if (!ok) ::_exit(92);
  return file;
}

}  // namespace

int shapefileStopEditingShapes(int markFd) {
  ComPtr<IgvShapefile> file = openBlocks();
  VARIANT_BOOL ok = 0;
  file->StartEditingShapes(nullptr, &ok);
  if (!ok) return 93;
  // In edit mode the shapes are the shapefile's own: moving a point of the
  // first one changes what is saved.
  ComPtr<IgvShape> shape;
  file->get_Shape(0, shape.put());
  ComPtr<IgvPoint> point;
  if (shape) shape->get_Point(0, point.put());
  // Without a shape the point stays null too, so this one test covers both failures.
  if (!point) return 94;
  double x = 0;
  point->get_X(&x);
  point->put_X(x + 1);
  mark(markFd);
  file->StopEditingShapes(-1, nullptr, &ok);
  return ok ? 0 : 95;
}

int shapefileSaveAs(int markFd) {
  ComPtr<IgvShapefile> file = openBlocks();
  VARIANT_BOOL ok = 0;
  mark(markFd);
  file->SaveAs(Bstr("copy.shp").get(), nullptr, &ok);
  return ok ? 0 : 95;
}

int tableStopEditingTable(int markFd) {
  ComPtr<IgvTable> table;
  if (FAILED(gv::platform::createInstance("Gvtable.gvTable", table)) || !table) return 91;
  VARIANT_BOOL ok = 0;
  table->Open(Bstr("blocks.dbf").get(), nullptr, &ok);
  if (!ok) return 92;
  table->StartEditingTable(nullptr, &ok);
  if (!ok) return 93;
  LONG rows = 0;
  table->get_NumRows(&rows);
  for (LONG row = 0; row < rows; ++row) {
    // The modulo keeps values to three digits however many rows there are: row 1234 gets 234.
    gv::platform::Variant value = gv::platform::Variant::fromLong(row % 1000);
    table->EditCellValue(0, row, *value.get(), &ok);
    if (!ok) return 94;
  }
  mark(markFd);
  table->StopEditingTable(-1, nullptr, &ok);
  return ok ? 0 : 95;
}

}  // namespace gv::crash
