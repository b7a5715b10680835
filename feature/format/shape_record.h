// One shape as plain data, and the record content of the main file it is
// read from and written to. The view checks a record's content against its
// own byte count before anything is taken from it: counts must be
// non-negative, every array must lie inside the content, part starts inside
// the point list. Z arrays of the Z types are required; measure arrays, which
// writers may leave out, read as 0 when the content ends before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/byte_order.h"
#include "format/shape_types.h"
#include "gv/typelib/error_codes.h"

namespace gv::feature::format {

struct Vertex {
  double x = 0, y = 0, z = 0, m = 0;
};

// Bounds in the order the objects keep them.
struct Extents {
  double xMin = 0, yMin = 0, zMin = 0, xMax = 0, yMax = 0, zMax = 0, mMin = 0, mMax = 0;
};

// The first vertex sets every range; a later value below the minimum
// replaces it, else one above the maximum replaces the maximum. No vertices:
// all zero.
Extents extentsOf(const Vertex* vertices, std::size_t count);

struct ShapeRecord {
  std::int32_t type = 0;
  std::vector<std::int32_t> parts;
  std::vector<Vertex> points;
};

using enum gv::typelib::ErrorCode;

struct RecordView {
  std::int32_t type = 0;
  Family family = Family::Null;
  std::int32_t numParts = 0;
  std::int32_t numPoints = 0;
  const unsigned char* box = nullptr;    // Xmin Ymin Xmax Ymax (multipoint, line, polygon)
  const unsigned char* parts = nullptr;  // numParts LE 32-bit starts
  const unsigned char* xy = nullptr;     // numPoints pairs
  const unsigned char* z = nullptr;      // numPoints values or none
  const unsigned char* m = nullptr;      // numPoints values or none

  double x(std::int32_t i) const { return loadLittleDouble(xy + 16 * static_cast<std::size_t>(i)); }
  double y(std::int32_t i) const { return loadLittleDouble(xy + 16 * static_cast<std::size_t>(i) + 8); }
  std::int32_t part(std::int32_t i) const { return loadLittle32(parts + 4 * static_cast<std::size_t>(i)); }
};

// 0 when the content holds a complete record of its type, else 205 (short
// content, negative counts, part starts outside the points) or 201 (a type
// without a record layout).
long viewRecord(const unsigned char* content, std::size_t bytes, RecordView& view);

// Every vertex, part start and the type of a checked view.
void decodeRecord(const RecordView& view, ShapeRecord& out);

// Appends the content of shape's record (its own type; box, Z and M ranges
// from extents) to out; returns the content bytes, or -1 for a type without
// a record layout. The part starts written are those inside the point list
// (a part starting beyond the last point holds no vertex); a line or polygon
// with points but no part gets one part at 0.
std::int64_t encodeRecord(const ShapeRecord& shape, const Extents& extents, std::vector<unsigned char>& out);

}  // namespace gv::feature::format
