// The polygonizing of a class grid on its working grid of doubled
// resolution, held as codes (working_codes.h) in this library's memory:
// expanding the classes, marking borders and junctions, and then for every
// region the border pass, the region flood, the trace of its outer border,
// the erase, and the thinned ring handed to a sink. Free of interfaces: the
// connection grid and the output come in through the two small classes
// below.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gv/frame/common_members.h"
#include "polygonize/cell_codes.h"

namespace gv::analysis::polygonize {

// The flow directions consulted at junctions (D8 codes).
class Connections {
 public:
  virtual ~Connections() = default;
  virtual bool present() const = 0;
  virtual double value(long column, long row) = 0;
  virtual double nodata() = 0;
  // False when they changed since the run began: a callback, run only
  // inside a report, may close or remake a grid the values come from.
  virtual bool unchanged() { return true; }
};

// A kept point of a ring, in working cells, with the index it is inserted at.
struct RingPoint {
  long x, y;
  long index;
};

class PolygonSink {
 public:
  virtual ~PolygonSink() = default;
  // One polygon: its kept points in order, the last one the first kept point
  // again (the ring closed), and the region's value. False stops the run
  // (the sink has recorded why).
  virtual bool polygon(const std::vector<RingPoint>& points, double value) = 0;
};

class Polygonizer {
 public:
  virtual ~Polygonizer() = default;
  // Progress "Polygon Creation: Expanding Grid".
  virtual void expand() = 0;
  // Progress "Polygon Creation: Marking Borders"; false with 1004 recorded
  // for a junction without a usable connection value, or with 5 when the
  // connections changed after a report.
  virtual bool markBorders() = 0;
  // Progress "Polygon Creation: Creating Polygons"; false when the sink
  // stopped the run, or with 5 recorded when the connections changed after
  // a report.
  virtual bool createPolygons(PolygonSink& sink) = 0;
};

// A polygonizer over cols x rows class codes (row 0 the top row, codes of
// table), whose cells all start as no-data; codes is emptied. The working
// cells take bytesPerCode bytes each (1, 2 or 4), or what table needs when
// that is more. state receives progress and errors; connections and table
// must outlive the result.
std::unique_ptr<Polygonizer> makePolygonizer(gv::frame::CommonState& state, long cols, long rows,
                                             std::vector<std::int32_t>&& codes, const CellCodes& table,
                                             Connections& connections, int bytesPerCode);

}  // namespace gv::analysis::polygonize
