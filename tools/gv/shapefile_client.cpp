#include "shapefile_client.h"

#include <strings.h>

#include "cli.h"
#include "file_kinds.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {
constexpr const char* kShapefileProgId = "Gvfeature.gvShapefile";
}

ComPtr<IgvShapefile> newShapefile() {
  ComPtr<IgvShapefile> shapefile;
  const HRESULT hr = gv::platform::createInstance(kShapefileProgId, shapefile);
  if (FAILED(hr) || !shapefile) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    failPlain(std::string("cannot create ") + kShapefileProgId + " (" + text +
              "); register libgvfeature.so with `gv register`");
    return nullptr;
  }
  return shapefile;
}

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

int failFrom(IgvShapefile* shapefile) {
  LONG code = 0;
  shapefile->get_LastErrorCode(&code);
  if (code == 0) return failPlain("the shapefile operation failed without an error code");
  Bstr text;
  shapefile->get_ErrorMsg(code, text.out());
  return fail(code, text.utf8());
}

// Paths ending in .shp (any case) are shapefiles.
bool claimsShapefile(const std::string& path) {
  return path.size() > 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".shp") == 0;
}

}  // namespace gv::cli
