// gvShapefile: counts, extents, shapes and the quick reads, which take one
// record into one buffer and build no shape.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <span>

#include "classes.h"
#include "gv/platform/safearray_access.h"
#include "shape_object.h"
#include "shapefile_object.h"

namespace gv::feature::objects {

namespace format = gv::feature::format;
using format::Family;
using gv::platform::ComPtr;
using enum gv::typelib::ErrorCode;

namespace {
constexpr std::u16string_view kFilter = u"ESRI Shapefiles (*.shp)|*.shp";

// The length is passed explicitly, so the view need not end in a zero. An empty name still gives
// an allocated, empty BSTR, and the caller frees the result.
BSTR copyOf(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// The least number of points a record of the family needs to be read.
std::int32_t leastPoints(Family family) { return family == Family::Line || family == Family::Polygon ? 2 : 1; }
}  // namespace

void Shapefile::getCdlgFilter(BSTR& pVal) { pVal = copyOf(kFilter); }
void Shapefile::getFilename(BSTR& pVal) { pVal = copyOf(shpName_); }

// A duplicate of the main file's descriptor, which the caller closes.
void Shapefile::getFileHandle(LONG& pVal) {
  // A failed duplication also yields -1, so the caller sees the same value as for no open file.
  // The duplicate shares its file offset with the original descriptor.
  pVal = files_.isOpen() ? ::fcntl(files_.mainDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
}

HRESULT Shapefile::put_GlobalCallback(IgvCallback* newVal) {
  common_.putGlobalCallback(newVal);
  if (table_) table_->put_GlobalCallback(newVal);
  return S_OK;
}

void Shapefile::getExtents(IgvBoundBox*& pVal) {
  // In edit mode the caller holds the same shape objects and can change them directly, so the
  // bounds are refreshed before they are handed out.
  if (editing_) refreshBounds();
  const format::Extents& b = bounds_;
  ComPtr<IgvBoundBox> box = newBox(b.xMin, b.yMin, b.zMin, b.xMax, b.yMax, b.zMax, b.mMin, b.mMax);
  if (!box) return common_.recordError(kUnableToRetrieveComObject);
  pVal = box.detach();
}

void Shapefile::getShape(LONG ShapeIndex, IgvShape*& pVal) {
  // This also guards the cast to size_t below, where a negative index would become a huge one.
  if (ShapeIndex < 0 || ShapeIndex >= shapeCount()) return common_.recordError(kIndexOutOfBounds);
  if (editing_) {
    // The copied pointer adds a reference, which detach hands to the caller while the list keeps
    // its own. Changes the caller makes to this shape therefore change the shapefile's shape.
    pVal = ComPtr<IgvShape>(shapes_[static_cast<std::size_t>(ShapeIndex)]).detach();
    return;
  }
  // Outside edit mode each call builds a new shape from the record, so changing it leaves the file
  // as it is.
  format::ShapeRecord record;
  if (const long code = readRecord(ShapeIndex, record)) return common_.recordError(code);
  ComPtr<IgvShape> shape = shapeFrom(std::move(record));
  if (!shape) return common_.recordError(kUnableToRetrieveComObject);
  pVal = shape.detach();
}

void Shapefile::doQuickPoint(LONG ShapeIndex, LONG PointIndex, IgvPoint*& retval) {
  if (ShapeIndex < 0 || ShapeIndex >= shapeCount()) return common_.recordError(kIndexOutOfBounds);
  if (editing_) {
    // The stored point itself; the shape reports its own index errors.
    shapes_[static_cast<std::size_t>(ShapeIndex)]->get_Point(PointIndex, &retval);
    return;
  }
  // The view points into the bytes held by content, so content must live as long as the view is
  // used.
  std::vector<unsigned char> content;
  format::RecordView view;
  const long code = format::viewShape(files_, ShapeIndex, type_, content, view);
  double x = 0, y = 0;
  if (code == kUnsupportedShapefileType) {
    common_.recordError(code);  // and a point (0, 0, 0, 0)
  } else if (code) {
    return common_.recordError(code);
  } else if (view.family != Family::Null) {
    // A null record skips both checks: any PointIndex then gives a point at the origin without an
    // error. Otherwise a polygon record of 1 point is refused even for index 0, while one of 5
    // points accepts 0 to 4.
    if (view.numPoints < leastPoints(view.family)) return common_.recordError(kInvalidShp);
    if (PointIndex < 0 || PointIndex >= view.numPoints) return common_.recordError(kIndexOutOfBounds);
    x = view.x(PointIndex);
    y = view.y(PointIndex);
  }
  ComPtr<IgvPoint> point = newPoint(x, y, 0, 0, nullptr);
  if (!point) return common_.recordError(kUnableToRetrieveComObject);
  retval = point.detach();
}

void Shapefile::doQuickExtents(LONG ShapeIndex, IgvBoundBox*& retval) {
  if (ShapeIndex < 0 || ShapeIndex >= shapeCount()) return common_.recordError(kIndexOutOfBounds);
  if (editing_) {
    shapes_[static_cast<std::size_t>(ShapeIndex)]->get_Extents(&retval);
    return;
  }
  std::vector<unsigned char> content;
  format::RecordView view;
  if (const long code = format::viewShape(files_, ShapeIndex, type_, content, view))
    return common_.recordError(code);
  // A null shape has no box: retval stays as it was and no error is recorded.
  if (view.family == Family::Null) return;
  double xMin, yMin, xMax, yMax;
  // A point record has no stored box, so its single point serves as both corners.
  if (view.family == Family::Point) {
    xMin = xMax = view.x(0);
    yMin = yMax = view.y(0);
  } else {
    // The box is taken as stored, not computed from the vertices: four little-endian doubles at
    // bytes 0, 8, 16 and 24.
    xMin = format::loadLittleDouble(view.box);
    yMin = format::loadLittleDouble(view.box + 8);
    xMax = format::loadLittleDouble(view.box + 16);
    yMax = format::loadLittleDouble(view.box + 24);
  }
  ComPtr<IgvBoundBox> box = newBox(xMin, yMin, 0, xMax, yMax, 0, 0, 0);
  if (!box) return common_.recordError(kUnableToRetrieveComObject);
  retval = box.detach();
}

void Shapefile::doQuickPoints(LONG ShapeIndex, LONG& NumPoints, SAFEARRAY*& retval) {
  // Set first, so that every early return reports no points.
  NumPoints = 0;
  if (ShapeIndex < 0 || ShapeIndex >= shapeCount()) return common_.recordError(kIndexOutOfBounds);
  std::vector<double> xy;
  if (editing_) {
    format::ShapeRecord record;
    format::Extents unused;
    copyShape(shapes_[static_cast<std::size_t>(ShapeIndex)].get(), record, unused);
    xy.reserve(record.points.size() * 2);
    for (const format::Vertex& v : record.points) {
      xy.push_back(v.x);
      xy.push_back(v.y);
    }
  } else {
    std::vector<unsigned char> content;
    format::RecordView view;
    if (const long code = format::viewShape(files_, ShapeIndex, type_, content, view))
      return common_.recordError(code);
    if (view.family == Family::Null) return;
    // Every vertex of the record, the closing vertex of polygon rings too.
    if (view.numPoints < leastPoints(view.family)) return common_.recordError(kInvalidShp);
    // Coordinates alternate x, y: 5 points need 10 doubles, or 80 bytes. The check above ensures a
    // positive count before it is widened to size_t.
    xy.resize(2 * static_cast<std::size_t>(view.numPoints));
    std::memcpy(xy.data(), view.xy, xy.size() * sizeof(double));
    // On a big-endian machine the copied bytes are in the wrong order, so each pair is overwritten
    // with the values the view decodes.
    if constexpr (std::endian::native != std::endian::little) {
      for (std::int32_t i = 0; i < view.numPoints; ++i) {
        xy[2 * static_cast<std::size_t>(i)] = view.x(i);
        xy[2 * static_cast<std::size_t>(i) + 1] = view.y(i);
      }
    }
  }
  // Only a shape in edit mode can get here without points; it leaves retval alone and records no
  // error.
  if (xy.empty()) return;
  gv::platform::SafeArray array = gv::platform::SafeArray::fromValues(std::span<const double>(xy));
  if (!array) return common_.recordError(kCouldntAllocateMemory);
  // Set only once the array exists, so a failed allocation still reports 0 points.
  NumPoints = static_cast<LONG>(xy.size() / 2);
  retval = array.detach();
}

}  // namespace gv::feature::objects
