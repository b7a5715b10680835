// Spatial selection of shapes against a query box, in X and Y only: the
// box (grown by half the tolerance on each side), the point query inside
// polygons, the per-family box tests, the segment test and the crossing
// count. The coordinate arrays the tests load vertices into are shared by
// every shapefile of the process and guarded by one mutex that every
// selection holds for its whole run.
#pragma once

#include <cstdint>
#include <vector>

namespace gv::feature::format {

struct Box {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// What selection needs to know about the shapes of one shapefile.
class SelectionSource {
 public:
  virtual ~SelectionSource() = default;
  virtual long count() = 0;
  // Shape i's own type and bounds; false when the shape takes no part
  // (null, too few points, unreadable: the source reports what is wrong).
  virtual bool bounds(long i, std::int32_t& type, Box& bounds) = 0;
  // Shape i's part starts (none is read as one part at 0) and vertices.
  virtual bool vertices(long i, std::vector<std::int32_t>& parts, std::vector<double>& xs,
                        std::vector<double>& ys) = 0;
};

// The indices of the selected shapes, in increasing order. mode 0 selects
// shapes that meet the box, 1 shapes whose bounds lie inside it; other
// modes select only in point shapefiles.
std::vector<std::int32_t> selectShapes(SelectionSource& source, std::int32_t shapefileType, Box query,
                                       double tolerance, long mode);

// The segment test against a grown box with centre (cx, cy): exposed for
// tests of its cases.
bool segmentMeetsBox(double x0, double y0, double x1, double y1, const Box& box, double tolerance, double cx,
                     double cy);

}  // namespace gv::feature::format
