#include "grid_client.h"

#include <sys/stat.h>

#include "cli.h"
#include "gv/raster/grid_format.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {
constexpr const char* kGridProgId = "Gvraster.gvGrid";
}  // namespace

ComPtr<IgvGrid> newGrid() {
  ComPtr<IgvGrid> grid;
  const HRESULT hr = gv::platform::createInstance(kGridProgId, grid);
  if (FAILED(hr) || !grid) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    failPlain(std::string("cannot create ") + kGridProgId + " (" + text +
              "); register libgvraster.so with `gv register`");
    return nullptr;
  }
  return grid;
}

int failWithCode(IgvGrid* grid, long code) {
  Bstr text;
  grid->get_ErrorMsg(static_cast<LONG>(code), text.out());
  return fail(code, text.utf8());
}

int failWithTableCode(long code) { return fail(code, std::string(gv::typelib::errorText(code))); }

int failFrom(IgvGrid* grid) {
  LONG code = 0;
  grid->get_LastErrorCode(&code);
  // A failure the object left no code for (a helper object it could not
  // create, say) is still a failure, never "error 0: No Error".
  if (code == 0) return failPlain("the grid operation failed without an error code");
  return failWithCode(grid, code);
}

const char* dataTypeName(gvDataType type) {
  switch (type) {
    case gvShort: return "short";
    case gvLong: return "long";
    case gvFloat: return "float";
    case gvDouble: return "double";
    default: return "unknown";
  }
}

bool dataTypeFromName(const std::string& name, gvDataType& type) {
  for (gvDataType t : {gvShort, gvLong, gvFloat, gvDouble}) {
    if (name == dataTypeName(t)) {
      type = t;
      return true;
    }
  }
  return false;
}

bool pathExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

std::string gridFormatOfName(const std::string& path) {
  switch (gv::raster::gridFormatOfName(path.c_str())) {
    case gv::raster::ASCII_GRID: return "ascii";
    case gv::raster::BINARY_GRID: return "binary";
    case gv::raster::ESRI_GRID: return "esri";
    case gv::raster::SDTS_GRID: return "sdts";
    default: return "";
  }
}

}  // namespace gv::cli
