// Fuzz target for the shapefile reader: the input becomes an index file and
// a main file (its first two bytes say where the index ends), which are
// opened and read as Open, Shape, QuickPoints and SelectShapes read them.
// Nothing may crash, read outside a buffer, hang or allocate more than the
// files can justify.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "format/record_selection.h"
#include "format/selection.h"
#include "format/shape_files.h"
#include "fuzz_files.h"

namespace {

namespace format = gv::feature::format;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string dir = gv::fuzz::makeScratchDirectory();
  if (size < 2) return 0;
  const size_t split = std::min<size_t>(size - 2, (size_t{data[0]} << 8 | data[1]));
  const std::string shx = dir + "/input.shx", shp = dir + "/input.shp";
  if (!gv::fuzz::writeInput(shx, data + 2, split) || !gv::fuzz::writeInput(shp, data + 2 + split, size - 2 - split))
    return 0;

  format::ShapeFiles files;
  if (files.open(shp, shx) != 0 || files.readIndex() != 0) return 0;
  const long count = std::min<long>(files.count(), 512);

  // Shape: whole records into shapes, with their extents.
  for (long i = 0; i < count; ++i) {
    format::ShapeRecord shape;
    if (format::readShape(files, i, files.type(), shape) == 0) {
      volatile double x = format::extentsOf(shape.points.data(), shape.points.size()).xMax;
      (void)x;
    }
  }
  // QuickPoints: the vertices of one record straight from its view.
  std::vector<unsigned char> content;
  for (long i = 0; i < count; ++i) {
    if (files.readContent(i, content) != 0 || content.empty()) continue;
    format::RecordView view;
    if (format::viewRecord(content.data(), content.size(), view) != 0) continue;
    double sum = 0;
    for (std::int32_t j = 0; j < view.numPoints; ++j) sum += view.x(j) + view.y(j);
    volatile double s = sum;
    (void)s;
  }
  // SelectShapes: a box, a point and an inclusion query over every record.
  std::vector<format::CachedBounds> cache;
  const format::Box boxes[] = {{-10, -10, 10, 10}, {0.5, 0.5, 0.5, 0.5}, {-1e300, -1e300, 1e300, 1e300}};
  for (const format::Box& box : boxes) {
    for (long mode : {0L, 1L}) {
      format::RecordSelection source(files, cache);
      format::selectShapes(source, files.type(), box, mode ? 0.0 : 1.0, mode);
    }
  }
  return 0;
}
