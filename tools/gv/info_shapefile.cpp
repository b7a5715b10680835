// gv info FILE.shp [--json]: a shapefile's type, shape count, extents and
// attribute fields, read through gvShapefile (Open reads only the index and
// the table's header).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "shapefile_client.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {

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

const char* fieldTypeName(gvFieldType type) {
  switch (type) {
    case gvSTRING: return "string";
    case gvINTEGER: return "integer";
    case gvDOUBLE: return "double";
  }
  return "unknown";
}

// Shortest round-trip text; JSON has no NaN or infinities, so those become
// strings there as gdalinfo writes them.
std::string number(double value, bool json) {
  if (!std::isfinite(value)) {
    const char* word = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
    return json ? std::string("\"") + word + "\"" : word;
  }
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

struct FieldInfo {
  std::string name;
  gvFieldType type = gvSTRING;
  LONG width = 0, precision = 0;
};

}  // namespace

int describeShapefile(const std::string& path, bool json, bool progressLines) {
  Reporter reporter(progressLines);
  ComPtr<IgvShapefile> shapefile = openShapefile(path, reporter);
  if (!shapefile) return kExitFailure;

  gvShpfileType type = gvSHP_NULLSHAPE;
  LONG shapes = 0, fieldCount = 0;
  shapefile->get_ShapefileType(&type);
  shapefile->get_NumShapes(&shapes);
  shapefile->get_NumFields(&fieldCount);
  ComPtr<IgvBoundBox> box;
  shapefile->get_Extents(box.put());
  double b[8] = {0, 0, 0, 0, 0, 0, 0, 0};  // xMin yMin zMin xMax yMax zMax mMin mMax
  if (box) {
    box->GetBounds(&b[0], &b[1], &b[2], &b[3], &b[4], &b[5]);
    box->GetMeasureBounds(&b[6], &b[7]);
  }
  std::vector<FieldInfo> fields;
  for (LONG i = 0; i < fieldCount; ++i) {
    ComPtr<IgvField> field;
    shapefile->get_Field(i, field.put());
    if (!field) return failFrom(shapefile.get());
    FieldInfo info;
    Bstr name;
    field->get_Name(name.out());
    info.name = name.utf8();
    field->get_Type(&info.type);
    field->get_Width(&info.width);
    field->get_Precision(&info.precision);
    fields.push_back(info);
  }

  if (json) {
    static const char* const keys[8] = {"xMin", "yMin", "zMin", "xMax", "yMax", "zMax", "mMin", "mMax"};
    std::printf("{\"kind\": \"shapefile\", \"shapeType\": \"%s\", \"shapeTypeCode\": %d, \"numShapes\": %ld, ",
                shapeTypeName(type), static_cast<int>(type), static_cast<long>(shapes));
    std::printf("\"extents\": {");
    for (int i = 0; i < 8; ++i) std::printf("%s\"%s\": %s", i ? ", " : "", keys[i], number(b[i], true).c_str());
    std::printf("}, \"fields\": [");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldInfo& f = fields[i];
      std::printf("%s{\"name\": %s, \"type\": \"%s\", \"width\": %ld, \"precision\": %ld}", i ? ", " : "",
                  quoted(f.name).c_str(), fieldTypeName(f.type), static_cast<long>(f.width),
                  static_cast<long>(f.precision));
    }
    std::printf("]}\n");
  } else {
    std::printf("%-12s %s\n", "kind:", "shapefile");
    std::printf("%-12s %s (%d)\n", "shape type:", shapeTypeName(type), static_cast<int>(type));
    std::printf("%-12s %ld\n", "shapes:", static_cast<long>(shapes));
    std::printf("%-12s x %s to %s, y %s to %s\n", "extents:", number(b[0], false).c_str(), number(b[3], false).c_str(),
                number(b[1], false).c_str(), number(b[4], false).c_str());
    std::printf("%-12s z %s to %s, m %s to %s\n", "", number(b[2], false).c_str(), number(b[5], false).c_str(),
                number(b[6], false).c_str(), number(b[7], false).c_str());
    std::printf("%-12s %zu\n", "fields:", fields.size());
    for (const FieldInfo& f : fields)
      std::printf("  %-12s %s, width %ld, precision %ld\n", f.name.c_str(), fieldTypeName(f.type),
                  static_cast<long>(f.width), static_cast<long>(f.precision));
  }
  VARIANT_BOOL closed = 0;
  shapefile->Close(&closed);
  return kExitOk;
}

}  // namespace gv::cli
