// ShapeToShapeZ: a new shapefile of the same type, fields and attributes in
// which every vertex carries the grid's value under it as Z.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// The new shapefile (in edit mode, unsaved), or null with the code recorded
// to the GlobalCallback alone: 2 without a shapefile or grid, 404 for a grid
// without cells, 1003 when the shapefile's extents reach beyond the outer
// cell centres, 18 when no shapefile can be created, the new shapefile's
// code when it cannot be made, the input's code when one of its shapes
// cannot be read. The shape objects are the input's own: an input in edit
// mode sees the new Z values in its points too.
IgvShapefile* shapeToShapeZ(gv::frame::CommonState& common, IgvShapefile* shapefile, IgvGrid* grid);

}  // namespace gv::analysis::objects
