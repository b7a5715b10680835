/*
 * Converts between record bytes and plain shapes. Reading takes two steps: viewRecord checks the
 * counts and array positions and leaves pointers into the caller's bytes, then decodeRecord copies
 * the vertices out without further checks, so it must be given only a view that passed. Writing is
 * encodeRecord alone, which sizes its output from contentBytes and fills it front to back with an
 * unchecked cursor. extentsOf computes the ranges such a record can carry.
 */
#include "format/shape_record.h"

namespace gv::feature::format {
namespace {

// Relies on lo <= hi, which makes one replacement enough. A NaN value fails both comparisons and
// changes nothing.
void widen(double value, double& lo, double& hi) {
  if (value < lo) {
    lo = value;
  } else if (value > hi) {
    hi = value;
  }
}

std::size_t need(std::int64_t bytes) { return static_cast<std::size_t>(bytes); }

// Z and M arrays after the points, each preceded by its 16-byte range; at
// is the first byte after the points.
long viewZM(const unsigned char* content, std::size_t bytes, std::size_t at, RecordView& v) {
  // The range and the values together: 3 points take 16 + 24 = 40 bytes. The caller has checked
  // that at does not exceed bytes, so the subtractions below cannot wrap.
  const std::size_t array = 16 + 8 * static_cast<std::size_t>(v.numPoints);
  if (hasZ(v.type)) {
    if (bytes - at < array) return kInvalidShp;
    v.z = content + at + 16;
    at += array;
  }
  // A measure array that does not fit leaves m null instead of failing the record, and
  // decodeRecord then gives 0.
  if (hasMeasure(v.type) && bytes - at >= array) v.m = content + at + 16;
  return 0;
}

// Writes fields at a cursor into storage sized beforehand.
struct Cursor {
  // Nothing here checks the end of the storage: the puts for a type must add up to exactly what
  // contentBytes gives for it.
  unsigned char* p;
  void put32(std::uint32_t v) {
    storeLittle32(p, v);
    p += 4;
  }
  void putDouble(double v) {
    storeLittleDouble(p, v);
    p += 8;
  }
};

}  // namespace

Extents extentsOf(const Vertex* vertices, std::size_t count) {
  Extents e;
  if (count == 0) return e;
  // Starting from the first vertex rather than from zero keeps 0 out of the ranges: x values 5 and
  // 7 give 5 to 7.
  e.xMin = e.xMax = vertices[0].x;
  e.yMin = e.yMax = vertices[0].y;
  e.zMin = e.zMax = vertices[0].z;
  e.mMin = e.mMax = vertices[0].m;
  for (std::size_t i = 1; i < count; ++i) {
    widen(vertices[i].x, e.xMin, e.xMax);
    widen(vertices[i].y, e.yMin, e.yMax);
    widen(vertices[i].z, e.zMin, e.zMax);
    widen(vertices[i].m, e.mMin, e.mMax);
  }
  return e;
}

// Fills v as it goes, so after a failure v may hold a type and counts without usable pointers;
// only a result of 0 makes it fit for use.
long viewRecord(const unsigned char* content, std::size_t bytes, RecordView& v) {
  v = RecordView{};
  if (bytes < 4) return kInvalidShp;
  v.type = loadLittle32(content);
  v.family = familyOf(v.type);
  switch (v.family) {
    case Family::Null:
      return 0;
    case Family::Point: {
      if (bytes < 20) return kInvalidShp;
      v.numPoints = 1;
      v.xy = content + 4;
      if (v.type == 11) {
        if (bytes < 28) return kInvalidShp;
        v.z = content + 20;
        if (bytes >= 36) v.m = content + 28;
      } else if (v.type == 21 && bytes >= 28) {
        v.m = content + 20;
      }
      return 0;
    }
    case Family::Multipoint: {
      if (bytes < 40) return kInvalidShp;
      v.box = content + 4;
      v.numPoints = loadLittle32(content + 36);
      if (v.numPoints < 0) return kInvalidShp;
      // The 64-bit sum cannot overflow for any 32-bit count, so a huge count fails the size test
      // instead of wrapping. 3 points end at 40 + 48 = 88.
      const std::int64_t end = 40 + 16 * std::int64_t{v.numPoints};
      if (static_cast<std::uint64_t>(end) > bytes) return kInvalidShp;
      v.xy = content + 40;
      return viewZM(content, bytes, need(end), v);
    }
    case Family::Line:
    case Family::Polygon: {
      if (bytes < 44) return kInvalidShp;
      v.box = content + 4;
      v.numParts = loadLittle32(content + 36);
      v.numPoints = loadLittle32(content + 40);
      if (v.numParts < 0 || v.numPoints < 0) return kInvalidShp;
      // With 2 parts and 5 points the points start at 44 + 8 = 52 and end at 52 + 80 = 132.
      const std::int64_t pointsAt = 44 + 4 * std::int64_t{v.numParts};
      const std::int64_t end = pointsAt + 16 * std::int64_t{v.numPoints};
      if (static_cast<std::uint64_t>(end) > bytes) return kInvalidShp;
      v.parts = content + 44;
      v.xy = content + pointsAt;
      for (std::int32_t i = 0; i < v.numParts; ++i) {
        const std::int32_t start = v.part(i);
        // With no points every part start fails here, so a record that has parts must have points
        // too.
        if (start < 0 || start >= v.numPoints) return kInvalidShp;
      }
      return viewZM(content, bytes, need(end), v);
    }
    case Family::Other:
      break;
  }
  return kUnsupportedShapefileType;
}

void decodeRecord(const RecordView& v, ShapeRecord& out) {
  out.type = v.type;
  out.parts.resize(static_cast<std::size_t>(v.numParts));
  for (std::int32_t i = 0; i < v.numParts; ++i) out.parts[i] = v.part(i);
  out.points.resize(static_cast<std::size_t>(v.numPoints));
  for (std::int32_t i = 0; i < v.numPoints; ++i) {
    Vertex& p = out.points[i];
    p.x = v.x(i);
    p.y = v.y(i);
    p.z = v.z ? loadLittleDouble(v.z + 8 * static_cast<std::size_t>(i)) : 0.0;
    p.m = v.m ? loadLittleDouble(v.m + 8 * static_cast<std::size_t>(i)) : 0.0;
  }
}

std::int64_t encodeRecord(const ShapeRecord& shape, const Extents& e, std::vector<unsigned char>& out) {
  const std::int32_t type = shape.type;
  const Family family = familyOf(type);
  // Returns before out is touched, so an unsupported type appends nothing.
  if (family == Family::Other) return -1;
  // The part starts written: those inside the point list (see writtenParts).
  const auto n64 = static_cast<std::int64_t>(shape.points.size());
  std::size_t partCount = 0;
  if (hasParts(type)) {
    // The same test decides below which starts are written; the two must agree, or the count in
    // the record and the space reserved would be wrong. With 6 points, starts 0, 4 and 9 count as
    // 2 parts, and a lone 9 becomes one part at 0.
    for (std::int32_t start : shape.parts) partCount += start >= 0 && start < n64;
    if (partCount == 0 && n64 > 0) partCount = 1;
  }
  // Point records hold their first vertex; a point shape without one is
  // written as a null record by the caller's check.
  const std::size_t n = family == Family::Point ? 1 : shape.points.size();
  const std::int64_t bytes = contentBytes(type, static_cast<std::int64_t>(n), static_cast<std::int64_t>(partCount));
  const std::size_t start = out.size();
  // Appends behind whatever out already holds, such as room for a record header. The cursor points
  // into out, which must not be resized again before the last put.
  out.resize(start + need(bytes));
  Cursor c{out.data() + start};
  c.put32(static_cast<std::uint32_t>(type));
  if (family == Family::Null) return bytes;
  if (family == Family::Point) {
    const Vertex first = shape.points.empty() ? Vertex{} : shape.points.front();
    c.putDouble(first.x);
    c.putDouble(first.y);
    if (type == 11) c.putDouble(first.z);
    if (type == 11 || type == 21) c.putDouble(first.m);
    return bytes;
  }
  // The record keeps both minimums before both maximums and has no Z here, unlike the member order
  // of Extents.
  c.putDouble(e.xMin);
  c.putDouble(e.yMin);
  c.putDouble(e.xMax);
  c.putDouble(e.yMax);
  if (family != Family::Multipoint) c.put32(static_cast<std::uint32_t>(partCount));
  c.put32(static_cast<std::uint32_t>(n));
  if (family != Family::Multipoint) {
    bool any = false;
    for (std::int32_t p : shape.parts) {
      if (p >= 0 && p < n64) {
        c.put32(static_cast<std::uint32_t>(p));
        any = true;
      }
    }
    if (!any && n64 > 0) c.put32(0);
  }
  for (const Vertex& p : shape.points) {
    c.putDouble(p.x);
    c.putDouble(p.y);
  }
  if (hasZ(type)) {
    c.putDouble(e.zMin);
    c.putDouble(e.zMax);
    for (const Vertex& p : shape.points) c.putDouble(p.z);
  }
  // Measures are written for the Z types too, though viewRecord accepts records without them.
  if (hasMeasure(type)) {
    c.putDouble(e.mMin);
    c.putDouble(e.mMax);
    for (const Vertex& p : shape.points) c.putDouble(p.m);
  }
  return bytes;
}

}  // namespace gv::feature::format
