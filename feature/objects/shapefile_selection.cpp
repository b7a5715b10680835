// gvShapefile::SelectShapes: the shapes that meet a box (format/selection)
// from the records on disk or the shapes in memory, as a VT_ARRAY | VT_I4
// array of indices.
//
// Nothing calls back into the client while the process-wide selection
// mutex is held: shapes in memory are copied out before the selection
// starts, and records that cannot be read are reported after it ends.
#include "classes.h"
#include "format/record_selection.h"
#include <span>

#include "gv/platform/safearray_access.h"
#include "gv/platform/variant.h"
#include "shape_object.h"
#include "shapefile_object.h"

namespace gv::feature::objects {

namespace format = gv::feature::format;
using format::Family;
using gv::frame::result;
using enum gv::typelib::ErrorCode;

namespace {

bool enoughPoints(Family family, std::size_t n) {
  switch (family) {
    case Family::Point: return n == 1;
    case Family::Line:
    case Family::Polygon: return n >= 2;
    case Family::Multipoint: return n >= 1;
    default: return false;
  }
}

// The shapes in memory, copied out.
class MemorySelection final : public format::SelectionSource {
 public:
  struct Item {
    format::ShapeRecord record;
    format::Extents extents;
  };
  explicit MemorySelection(std::vector<Item> items) : items_(std::move(items)) {}
  long count() override { return static_cast<long>(items_.size()); }
  bool bounds(long i, std::int32_t& type, format::Box& box) override {
    const Item& item = items_[static_cast<std::size_t>(i)];
    type = item.record.type;
    if (!enoughPoints(format::familyOf(type), item.record.points.size())) return false;
    box = {item.extents.xMin, item.extents.yMin, item.extents.xMax, item.extents.yMax};
    return true;
  }
  bool vertices(long i, std::vector<std::int32_t>& parts, std::vector<double>& xs, std::vector<double>& ys) override {
    const Item& item = items_[static_cast<std::size_t>(i)];
    if (format::hasParts(item.record.type)) parts = item.record.parts;
    for (const format::Vertex& v : item.record.points) {
      xs.push_back(v.x);
      ys.push_back(v.y);
    }
    return true;
  }

 private:
  std::vector<Item> items_;
};

}  // namespace

void Shapefile::doSelectShapes(IgvBoundBox* BoundBox, DOUBLE Tolerance, gvSelectMode SelectMode, VARIANT* Result,
                               VARIANT_BOOL& retval) {
  std::vector<std::int32_t> selected;
  std::vector<long> failures;
  if (!BoundBox) {
    common_.recordError(kParameterWasNull);
  } else {
    format::Box query;
    double zMin = 0, zMax = 0;
    BoundBox->GetBounds(&query.xMin, &query.yMin, &zMin, &query.xMax, &query.yMax, &zMax);
    if (editing_) {
      std::vector<MemorySelection::Item> items(shapes_.size());
      for (std::size_t i = 0; i < shapes_.size(); ++i) copyShape(shapes_[i].get(), items[i].record, items[i].extents);
      MemorySelection source(std::move(items));
      selected = format::selectShapes(source, type_, query, Tolerance, SelectMode);
    } else if (files_.isOpen()) {
      format::RecordSelection source(files_, boundsCache_);
      selected = format::selectShapes(source, type_, query, Tolerance, SelectMode);
      failures = source.failures();
    }
  }
  for (long code : failures) common_.recordError(code);

  gv::platform::SafeArray array = gv::platform::SafeArray::fromValues(std::span<const LONG>(selected));
  if (!array) {
    selected.clear();
    array = gv::platform::SafeArray::create(VT_I4, 0);
  }
  // The previous content of Result is released, as an [in, out] argument's.
  if (Result) {
    VariantClear(Result);
    Result->vt = VT_ARRAY | VT_I4;
    Result->parray = array.detach();
  }
  retval = result(!selected.empty());
}

}  // namespace gv::feature::objects
