/*
 * Creates a shapefile object by its programmatic identifier and opens a path in it, so a caller
 * gets either an opened object or null with the failure already printed, and has only the pointer
 * to test.
 */
#include "shapefile_client.h"

#include <strings.h>

#include "cli.h"
#include "file_kinds.h"
#include "object_client.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {
constexpr const char* kShapefileProgId = "Gvfeature.gvShapefile";
}

ComPtr<IgvShapefile> newShapefile() { return createOrFail<IgvShapefile>(kShapefileProgId, "libgvfeature.so"); }

ComPtr<IgvShapefile> openShapefile(const std::string& path, Reporter& reporter) {
  ComPtr<IgvShapefile> shapefile = newShapefile();
  if (!shapefile) return nullptr;
  Bstr name(path);
  VARIANT_BOOL opened = 0;
  shapefile->Open(name.get(), &reporter, &opened);
  reporter.finishBar();
  if (!opened) {
    failFrom(shapefile.get());
    return nullptr;
  }
  return shapefile;
}

int failFrom(IgvShapefile* shapefile) { return failFromObject(shapefile, "the shapefile operation"); }

// Paths ending in .shp (any case) are shapefiles.
bool claimsShapefile(const std::string& path) {
  // The length test keeps the offset inside the string: "a.shp" has 5 characters and passes.
  return path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".shp") == 0;
}

}  // namespace gv::cli
