// The shape type codes and their families, defined once for the reader, the
// writer, the shape object and the selection.
//
//   family      codes        record content after the type
//   null        0            nothing
//   point       1, 11, 21    X Y, then Z M (11) or M (21)
//   line        3, 13, 23    box, parts, points, then Z and M (13) or M (23)
//   polygon     5, 15, 25    as line; rings carry their closing vertex
//   multipoint  8, 18, 28    box, points, then Z and M (18) or M (28)
//   multipatch  31           not supported anywhere (error 201)
#pragma once

#include <cstdint>

namespace gv::feature::format {

enum class Family { Null, Point, Line, Polygon, Multipoint, Other };

constexpr Family familyOf(std::int32_t type) {
  switch (type) {
    case 0: return Family::Null;
    case 1: case 11: case 21: return Family::Point;
    case 3: case 13: case 23: return Family::Line;
    case 5: case 15: case 25: return Family::Polygon;
    case 8: case 18: case 28: return Family::Multipoint;
    default: return Family::Other;
  }
}

constexpr bool hasParts(std::int32_t type) {
  const Family f = familyOf(type);
  return f == Family::Line || f == Family::Polygon;
}
constexpr bool isPolygonType(std::int32_t type) { return familyOf(type) == Family::Polygon; }
constexpr bool hasZ(std::int32_t type) { return type == 11 || type == 13 || type == 15 || type == 18; }
constexpr bool hasMeasure(std::int32_t type) {
  return hasZ(type) || type == 21 || type == 23 || type == 25 || type == 28;
}

// The types a shapefile may have: every family but POINTM (21) and
// multipatch (31).
constexpr bool isShapefileType(std::int32_t type) {
  return type != 21 && familyOf(type) != Family::Other;
}

// Content bytes of a record of type with n points and np parts (the 8-byte
// record header not included); -1 for a type without a record layout.
constexpr std::int64_t contentBytes(std::int32_t type, std::int64_t n, std::int64_t np) {
  switch (type) {
    case 0: return 4;
    case 1: return 20;
    case 21: return 28;
    case 11: return 36;
    case 8: return 40 + 16 * n;
    case 28: return 56 + 24 * n;
    case 18: return 72 + 32 * n;
    case 3: case 5: return 44 + 4 * np + 16 * n;
    case 23: case 25: return 60 + 4 * np + 24 * n;
    case 13: case 15: return 76 + 4 * np + 32 * n;
    default: return -1;
  }
}

}  // namespace gv::feature::format
