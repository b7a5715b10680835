// Clipping two polygon shapes into a new polygon shape: ClipPolygon of
// gvGeneric and ShapeMerge of gvMerge.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// A null-type shape is an empty polygon; other non-polygon types record 213,
// a missing shape 2. The result carries one part per contour, outer rings
// clockwise and holes counter-clockwise, each closed; null on failure.
IgvShape* clipShapes(gv::frame::CommonState& common, gvPolygonOperation op, IgvShape* subject,
                     IgvShape* clip);

}  // namespace gv::analysis::objects
