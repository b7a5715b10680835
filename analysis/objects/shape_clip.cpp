/*
 * Turns two polygon shapes into ring lists, hands them to geometry::clipPolygons and builds a new
 * shape from the contours that come back. Each input goes through clipInput, which either yields
 * rings or records a code and yields nothing. The subject goes first, so its error is the one
 * recorded when both are bad, and the operation is checked only after both shapes.
 */
#include "objects/shape_clip.h"

#include <optional>

#include "geometry/clipping.h"
#include "gv/frame/errors.h"
#include "objects/shape_points.h"

namespace gv::analysis::objects {
namespace {

namespace frame = gv::frame;

// The rings of a polygon shape as clipping contours: parts of three points
// or more, closing point included; no parts counts as one part from 0, and
// a single part starts at 0 whatever it stores.
std::vector<geometry::Ring> clipRings(const ShapeCoordinates& shape) {
  std::vector<geometry::Ring> rings;
  std::vector<long> parts = shape.parts.empty() ? std::vector<long>{0} : shape.parts;
  if (parts.size() == 1) parts[0] = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto [first, last] = geometry::partRange(parts, i, shape.points.size());
    // A range from 4 to 6 holds two points and is dropped; 4 to 7 holds three and is kept.
    if (last - first > 2)
      rings.emplace_back(shape.points.begin() + static_cast<std::ptrdiff_t>(first),
                         shape.points.begin() + static_cast<std::ptrdiff_t>(last));
  }
  return rings;
}

std::optional<std::vector<geometry::Ring>> clipInput(frame::CommonState& common, IgvShape* shape) {
  if (!shape) {
    common.recordError(frame::kParameterWasNull);
    return std::nullopt;
  }
  ShapeCoordinates coordinates = readShape(*shape);
  // An empty list is still a value, unlike nullopt: the caller goes on and clips against nothing
  // instead of stopping.
  if (coordinates.type == gvSHP_NULLSHAPE) return std::vector<geometry::Ring>{};
  if (!isPolygonType(coordinates.type)) {
    common.recordError(frame::kIncompatibleShapeType);
    return std::nullopt;
  }
  return clipRings(coordinates);
}

}  // namespace

IgvShape* clipShapes(frame::CommonState& common, gvPolygonOperation op, IgvShape* subject, IgvShape* clip) {
  auto subjectRings = clipInput(common, subject);
  if (!subjectRings) return nullptr;
  auto clipRingList = clipInput(common, clip);
  if (!clipRingList) return nullptr;
  if (op < gvPOP_DIFFERENCE || op > gvPOP_UNION) {
    common.recordError(frame::kInvalidParameterValue);
    return nullptr;
  }
  // The cast keeps the number as it is, so both enums must number their operations alike.
  auto contours =
      geometry::clipPolygons(static_cast<geometry::ClipOperation>(op), *subjectRings, *clipRingList);
  if (!contours) {  // a coordinate that is not finite
    common.recordError(frame::kInvalidParameterValue);
    return nullptr;
  }
  std::vector<geometry::Ring> rings;
  rings.reserve(contours->size());
  for (const geometry::Contour& contour : *contours) rings.push_back(geometry::shapeRing(contour));
  gv::platform::ComPtr<IgvShape> shape = polygonOfRings(rings);
  if (!shape) {
    common.recordError(frame::kUnableToRetrieveComObject);
    return nullptr;
  }
  // The caller takes over the reference and must release it.
  return shape.detach();
}

}  // namespace gv::analysis::objects
