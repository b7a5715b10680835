/*
 * Answers the selection's questions about one record at a time, reading as little of the file as
 * each question needs. A bounds request looks in the cache first and lets fill() classify a record
 * not seen before, while a vertex request reads the complete record again. Entries are addressed
 * by record index, so the cache must belong to the same files.
 */
#include "format/record_selection.h"

namespace gv::feature::format {

namespace {
// Fewer points than this make a record ineligible without making it an error.
bool enoughPoints(Family family, std::int64_t n) {
  switch (family) {
    case Family::Point: return n == 1;
    case Family::Line:
    case Family::Polygon: return n >= 2;
    case Family::Multipoint: return n >= 1;
    default: return false;
  }
}
}  // namespace

RecordSelection::RecordSelection(const ShapeFiles& files, std::vector<CachedBounds>& cache)
    : files_(files), cache_(cache) {
  // Entries already present survive the resize, so results of an earlier selection are reused.
  // Added ones start as Unknown.
  cache_.resize(static_cast<std::size_t>(files_.count()));
}

bool RecordSelection::bounds(long i, std::int32_t& type, Box& box) {
  CachedBounds& c = cache_[static_cast<std::size_t>(i)];
  if (c.state == CachedBounds::Unknown) fill(i, c);
  // The code is recorded on cached failures too, so a later selection reports the bad record again
  // without reading it.
  if (c.state == CachedBounds::Failed) failed_.push_back(c.code);
  if (c.state != CachedBounds::Eligible) return false;
  type = c.type;
  box = c.box;
  return true;
}

bool RecordSelection::vertices(long i, std::vector<std::int32_t>& parts, std::vector<double>& xs,
                               std::vector<double>& ys) {
  if (files_.readContent(i, content_)) return false;
  RecordView view;
  if (const long code = viewRecord(content_.data(), content_.size(), view)) {
    failed_.push_back(code);
    return false;
  }
  // Parts are appended, whereas the coordinates are resized and overwritten, so the caller passes
  // an empty parts vector.
  for (std::int32_t p = 0; p < view.numParts; ++p) parts.push_back(view.part(p));
  xs.resize(static_cast<std::size_t>(view.numPoints));
  ys.resize(static_cast<std::size_t>(view.numPoints));
  for (std::int32_t j = 0; j < view.numPoints; ++j) {
    xs[static_cast<std::size_t>(j)] = view.x(j);
    ys[static_cast<std::size_t>(j)] = view.y(j);
  }
  return true;
}

// The record's type and box from its first 44 content bytes; the point
// count checked against the whole content.
void RecordSelection::fill(long i, CachedBounds& c) {
  std::int64_t full = 0;
  // Preset so that each plain return below means the record takes no part.
  c.state = CachedBounds::Skipped;
  if (const long code = files_.readContentStart(i, 44, content_, &full)) {
    c.state = CachedBounds::Failed;
    c.code = code;
    return;
  }
  if (content_.empty()) return;  // no content: takes no part, nothing reported
  const auto fail = [&c] {
    c.state = CachedBounds::Failed;
    c.code = kInvalidShp;
  };
  if (content_.size() < 4) return fail();
  const unsigned char* b = content_.data();
  c.type = loadLittle32(b);
  const Family family = familyOf(c.type);
  if (family == Family::Point) {
    // 4 bytes of type and two 8-byte coordinates make 20. The point then serves as a box of zero
    // size.
    if (content_.size() < 20) return fail();
    const double x = loadLittleDouble(b + 4), y = loadLittleDouble(b + 12);
    c.box = {x, y, x, y};
    c.state = CachedBounds::Eligible;
    return;
  }
  std::int64_t n = 0, needed = 0;
  if (family == Family::Multipoint) {
    if (content_.size() < 40) return fail();
    n = loadLittle32(b + 36);
    // The 64-bit n keeps this product from overflowing for any 32-bit count.
    needed = 40 + 16 * n;
  } else if (family == Family::Line || family == Family::Polygon) {
    if (content_.size() < 44) return fail();
    const std::int64_t np = loadLittle32(b + 36);
    n = loadLittle32(b + 40);
    // A negative part count would lower the total below and could hide a point count that is too
    // large.
    if (np < 0) return fail();
    // One part with two points needs 44 + 4 + 32 = 80 bytes.
    needed = 44 + 4 * np + 16 * n;
  } else {
    return;  // null and unknown types take no part
  }
  if (n < 0 || needed > full) return fail();
  if (!enoughPoints(family, n)) return;
  c.box = {loadLittleDouble(b + 4), loadLittleDouble(b + 12), loadLittleDouble(b + 20), loadLittleDouble(b + 28)};
  c.state = CachedBounds::Eligible;
}

}  // namespace gv::feature::format
