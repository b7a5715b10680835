// gv info for shapefiles: opens FILE.shp through a gvShapefile (Open reads
// only the index and the table's header) and describes its type, shape
// count, extents and attribute fields.
#include <string>

#include "description.h"
#include "description_fields.h"
#include "file_kinds.h"
#include "shapefile_client.h"

namespace gv::cli {

using gv::platform::ComPtr;

namespace {

// The switch has no default, so a compiler that checks enum switches can point out a type added
// later. A value outside the enum reaches the return below it.
const char* shapeTypeName(gvShpfileType type) {
  switch (type) {
    case gvSHP_NULLSHAPE: return "null";
    case gvSHP_POINT: return "point";
    case gvSHP_POLYLINE: return "polyline";
    case gvSHP_POLYGON: return "polygon";
    case gvSHP_MULTIPOINT: return "multipoint";
    case gvSHP_POINTZ: return "pointz";
    case gvSHP_POLYLINEZ: return "polylinez";
    case gvSHP_POLYGONZ: return "polygonz";
    case gvSHP_MULTIPOINTZ: return "multipointz";
    case gvSHP_POINTM: return "pointm";
    case gvSHP_POLYLINEM: return "polylinem";
    case gvSHP_POLYGONM: return "polygonm";
    case gvSHP_MULTIPOINTM: return "multipointm";
    case gvSHP_MULTIPATCH: return "multipatch";
  }
  return "unknown";
}

}  // namespace

int describeShapefile(const std::string& path, bool json, bool progressLines) {
  Reporter reporter(progressLines);
  ComPtr<IgvShapefile> shapefile = openShapefile(path, reporter);
  if (!shapefile) return kExitFailure;

  gvShpfileType type = gvSHP_NULLSHAPE;
  LONG shapes = 0, fields = 0;
  shapefile->get_ShapefileType(&type);
  shapefile->get_NumShapes(&shapes);
  shapefile->get_NumFields(&fields);
  ComPtr<IgvBoundBox> box;
  shapefile->get_Extents(box.put());
  // The extents are the one result tested here, because both calls below go through the box.
  if (!box) return failFrom(shapefile.get());
  double b[8];  // xMin yMin zMin xMax yMax zMax mMin mMax
  box->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
  box->GetMeasureBounds(&b[6], &b[7]);


  static const char* const keys[8] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax", "mMin", "mMax"};
  std::string extents = "{";
  // This order lists all minimums before all maximums: index 6 (mMin) follows zMin, and 7 (mMax)
  // comes last. The text starts as "{" with size 1, so the first key gets no comma and each later
  // one does.
  for (int i : {0, 1, 2, 6, 3, 4, 5, 7})
    extents += std::string(extents.size() > 1 ? ", " : "") + "\"" + keys[i] + "\": " + numberText(b[i], gvDouble, true);
  extents += "}";
  // lo and hi are indexes into b. For x, y and z the maximum lies three places after the minimum,
  // as in text(0, 3), but the measures are neighbours, hence text(6, 7).
  const auto text = [&](int lo, int hi) {
    return numberText(b[lo], gvDouble, false) + " to " + numberText(b[hi], gvDouble, false);
  };

  Description d;
  d.string("kind", "kind", "shapefile");
  d.string("shapeType", "shape type", shapeTypeName(type));
  // The numeric code stands beside the name, so a type shown as "unknown" can still be told apart.
  d.number("shapeTypeCode", "type code", shortest(static_cast<long>(type)), shortest(static_cast<long>(type)));
  d.number("numShapes", "shapes", shortest(static_cast<long>(shapes)), shortest(static_cast<long>(shapes)));
  // The extents go through number because the JSON text is an object already built above, which
  // quotes would turn into a string.
  d.number("extents", "extents",
           extents, "x " + text(0, 3) + ", y " + text(1, 4) + ", z " + text(2, 5) + ", m " + text(6, 7));
  // The fields are added before anything is printed, so a failure here gives an error line and no
  // partial description.
  if (!addFieldsOf(d, shapefile.get(), fields)) return failFrom(shapefile.get());
  d.print(json);

  VARIANT_BOOL closed = 0;
  shapefile->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
