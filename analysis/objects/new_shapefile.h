// New shapefiles for the conversions.
#pragma once

#include "gv/frame/common_members.h"
#include "gv/platform/com.h"
#include "gv/typelib/gvanalysis.h"

namespace gv::analysis::objects {

// A new gvShapefile object, closed; null with 18 when it cannot be created.
gv::platform::ComPtr<IgvShapefile> newShapefileObject(gv::frame::CommonState& common);

// A new shapefile of the type in memory (CreateNew without a name: in edit
// mode, unsaved); null with 18, or the shapefile's code (14 when it gave
// none) when CreateNew fails.
gv::platform::ComPtr<IgvShapefile> newShapefileInMemory(gv::frame::CommonState& common, gvShpfileType type);

}  // namespace gv::analysis::objects
