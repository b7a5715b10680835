// TinToShapefile: the vertices of a triangulated surface as points, or its
// triangles as polygons, in a new shapefile through IgvTin's NumVertices,
// NumTriangles, Vertex and Triangle alone.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// Types 1 and 11: one point shape per vertex with its index in the field
// "Vertex"; types 5 and 15: one ring a, c, b, a per triangle (a, b, c as
// Triangle gives them) with its index in the field "Tin". Any other type:
// the new shapefile object as created, closed and empty, without a code.
// The result stays in edit mode, unsaved. Null with 2 (to the
// GlobalCallback alone) without a surface, 18 when an object cannot be
// created, the shapefile's code when it cannot be made.
IgvShapefile* tinToShapefile(gv::frame::CommonState& common, IgvTin* tin, gvShpfileType type);

}  // namespace gv::analysis::objects
