/*
 * Creates and opens grids through their COM interfaces, and turns a failed open into an error line
 * and an exit status. Both public open functions go through openOrFail, which checks the path,
 * creates the object, opens it in the smallest exact type or as it is, and leaves a failure to
 * failOpen. failOpen starts from the code the object recorded and corrects it for directories,
 * where that code alone would mislead. The lookups at the end tie cell types and grid formats to
 * the words used on the command line.
 */
#include "grid_client.h"

#include <sys/stat.h>

#include "cli.h"
#include "object_client.h"
#include "gv/raster/grid_format.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {
constexpr const char* kGridProgId = "Gvraster.gvGrid";
constexpr const char* kGridOperation = "the grid operation";
}  // namespace

ComPtr<IgvGrid> newGrid() { return createOrFail<IgvGrid>(kGridProgId, "libgvraster.so"); }

int failFrom(IgvGrid* grid) { return failFromObject(grid, kGridOperation); }

namespace {

bool isDirectory(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether a directory holds what every ESRI grid has: its header file.
bool looksLikeEsriGrid(const std::string& path) {
  // Trailing separators go first, so "dem//" gives "dem/hdr.adf". The size test keeps one
  // character, so the root "/" does not shrink to an empty name.
  std::string header = path;
  while (header.size() > 1 && (header.back() == '/' || header.back() == '\\')) header.pop_back();
  return pathExists(header + "/hdr.adf");
}

// A manager that cannot be created counts as no, and so does a call that leaves usable untouched,
// because it starts at 0.
bool esriGridsUsable() {
  ComPtr<IgvESRIGridManager> manager;
  if (FAILED(gv::platform::createInstance("Gvraster.gvESRIGridManager", manager)) || !manager) return false;
  VARIANT_BOOL usable = 0;
  manager->CanUseESRIGrids(&usable);
  return usable != 0;
}

// One line after the table's text where that text alone would mislead.
const char* detailOf(long code) {
  switch (code) {
    case gv::typelib::kRowsOrColumnsZero:
      return "a grid needs columns and rows above zero and a positive cell size";
    case gv::typelib::kInvalidDataType:
      return "the file's cell type cannot be read: a binary grid's type code (byte 40) must be 0 to 3";
    case gv::typelib::kIncompatibleDataType:
      return "the binary header holds a negative size, a cell size that is not positive, or another cell type";
    default:
      return nullptr;
  }
}

}  // namespace

int failOpen(IgvGrid* grid, const std::string& path) {
  LONG code = 0;
  grid->get_LastErrorCode(&code);
  if (isDirectory(path)) {
    // A directory is read as an ESRI grid; one that is none (or cannot be
    // told from one without ESRI's library) is not "Invalid Data Type".
    const bool noLayer = code == gv::typelib::kInvalidDataType || code == gv::typelib::kInvalidGridFileType ||
                         code == gv::typelib::kEsriDllNotInitialized || code == gv::typelib::kEsriLayerOpenFailed;
    // For a directory "data" without hdr.adf, any of the four codes becomes kCouldntOpenFile with
    // "data: is a directory". Other codes keep their own meaning even for a directory.
    if (noLayer && !looksLikeEsriGrid(path))
      return failWithTableCode(gv::typelib::kCouldntOpenFile, path + ": is a directory");
    // Here the header file exists, so the directory is taken for an ESRI grid. If the ESRI library
    // cannot be used, that is reported as the cause, whichever of the four codes was recorded.
    if (noLayer && !esriGridsUsable()) code = gv::typelib::kEsriDllNotInitialized;
  }
  if (code == 0) return failPlain(std::string(kGridOperation) + " failed without an error code");
  const int status = failWithTableCode(code);
  if (const char* detail = detailOf(code)) std::fprintf(stderr, "gv: %s\n", detail);
  return status;
}

namespace {

ComPtr<IgvGrid> openOrFail(const std::string& path, Reporter& reporter, bool inRam, bool exact) {
  if (checkInput(path) != kExitOk) return nullptr;
  ComPtr<IgvGrid> grid = newGrid();
  if (!grid) return nullptr;
  Bstr name(path);
  VARIANT_BOOL ok = 0;
  // The pointer is null both when exact is false and when the grid has no IgvGridExact, so either
  // case falls through to the plain Open. inRam matters only there, where -1 is COM's true.
  if (const auto smallest = exact ? grid.as<IgvGridExact>() : ComPtr<IgvGridExact>()) {
    smallest->OpenExact(name.get(), gvUseExtension, &reporter, &ok);
  } else {
    grid->Open(name.get(), gvUnknown, inRam ? -1 : 0, gvUseExtension, &reporter, &ok);
  }
  reporter.finishBar();
  if (!ok) {
    // The status is dropped because the null pointer alone tells the caller of the failure; the
    // error line is already printed.
    failOpen(grid.get(), path);
    return nullptr;
  }
  return grid;
}

}  // namespace

ComPtr<IgvGrid> openGridOrFail(const std::string& path, Reporter& reporter, bool inRam) {
  return openOrFail(path, reporter, inRam, false);
}

ComPtr<IgvGrid> openGridExactOrFail(const std::string& path, Reporter& reporter) {
  return openOrFail(path, reporter, true, true);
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
  // Comparing with dataTypeName keeps both directions on one set of words. The match is
  // case-sensitive, "unknown" is refused, and type is left as it was when nothing matches.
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
  // The namespace must stay in this call: without it, the path would convert back to std::string
  // and the function would call itself.
  switch (gv::raster::gridFormatOfName(path.c_str())) {
    case gv::raster::ASCII_GRID: return "ascii";
    case gv::raster::BINARY_GRID: return "binary";
    case gv::raster::ESRI_GRID: return "esri";
    case gv::raster::SDTS_GRID: return "sdts";
    default: return "";
  }
}

}  // namespace gv::cli
