// The creatable classes of libgvfeature, for the class table (server.cpp),
// and the creation of the library's own auxiliary objects, which goes
// through the class identifiers as any client's would.
#pragma once

#include "gv/platform/com.h"
#include "gv/typelib/gvfeature.h"

namespace gv::feature::objects {

HRESULT createShapefile(REFIID riid, void** object);
HRESULT createShape(REFIID riid, void** object);
HRESULT createPoint(REFIID riid, void** object);
HRESULT createBoundBox(REFIID riid, void** object);

// By class identifier; none when the class cannot be had.
gv::platform::ComPtr<IgvPoint> newPoint(double x, double y, double z, double m, IgvCallback* callback);
gv::platform::ComPtr<IgvBoundBox> newBox(double xMin, double yMin, double zMin, double xMax, double yMax,
                                         double zMax, double mMin, double mMax);

}  // namespace gv::feature::objects
