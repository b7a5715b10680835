/*
 * Finds a grid's cell type and deletes grids, choosing the steps by grid type; USE_EXTENSION is
 * first resolved from the name. Each manager holds one use of the ESRI library from construction
 * to destruction, so a table filled by then stays filled for its calls. Without the library, the
 * ESRI branches find null functions and report no type or delete nothing.
 */
#include "gv/raster/grid_manager.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "esri_library.h"
#include "gv/raster/esri_use.h"
#include "gv/raster/grid_files.h"

namespace gv::raster {

namespace {

// Folds ASCII letters only, so the result does not depend on the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }

bool equalIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

// The file-name part of a path: what follows the last '/' or '\'.
std::string_view ownName(std::string_view path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

std::string_view extensionOf(std::string_view fileName) {
  const size_t dot = fileName.rfind('.');
  // The dot is left out: "CEL0.DDF" gives "DDF", while a name without a dot, or ending in one,
  // gives an empty view.
  return dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot + 1);
}

DATA_TYPE esriLayerDataType(const char* name) {
  const esri::FunctionTable& f = esri::functions();
  // CellLyrClose is required up front because a layer opened without it could not be closed again.
  if (name == nullptr || *name == '\0' || !f.CellLayerOpen || !f.CellLyrClose) return INVALID_DATA_TYPE;
  // Detection names the layer as a directory, like the engine does.
  std::string layer = name;
  if (layer.back() != '/' && layer.back() != '\\') layer += '/';
  int cellType = 0;
  double cellSize = 0.0;
  const int handle = f.CellLayerOpen(layer.c_str(), GV_ESRI_READ_ONLY, GV_ESRI_ROW_IO, &cellType, &cellSize);
  if (handle < 0) return INVALID_DATA_TYPE;
  // Only the cell type is wanted, and it is already in a local variable, so the layer is closed
  // before the type is mapped.
  f.CellLyrClose(handle);
  if (cellType == GV_ESRI_CELL_INTEGER) return LONG_TYPE;
  if (cellType == GV_ESRI_CELL_FLOAT) return FLOAT_TYPE;
  return INVALID_DATA_TYPE;
}

// An SDTS transfer is deleted by its cell module: the named file goes when it
// is a .DDF file whose name starts like the given one. The comparison uses
// the file-name part of the given name, so a path with directories works.
bool deleteSdtsModule(const char* name) {
  // A null name becomes an empty one and fails the length check below, the one case that returns
  // false.
  const std::string_view given = name ? name : "";
  if (given.size() < 4) return false;
  std::error_code ec;
  const std::filesystem::path path{std::string(given)};
  // Nothing to delete counts as success.
  if (!std::filesystem::is_regular_file(path, ec)) return true;
  const std::string found = path.filename().string();
  const std::string_view givenName = ownName(given);
  if (found.size() >= 4 && givenName.size() >= 4 && equalIgnoringCase(extensionOf(found), "DDF") &&
      equalIgnoringCase(std::string_view(found).substr(0, 4), givenName.substr(0, 4))) {
    std::filesystem::remove(path, ec);
  }
  // Also reached when the file did not match or could not be removed; the error code is not passed
  // on.
  return true;
}

}  // namespace

GridManager::GridManager() { esriRegisterUse(); }
GridManager::~GridManager() { esriReleaseUse(); }
// The copy's destructor releases a use, so the copy must register its own; otherwise the count
// would reach zero while another manager still exists.
GridManager::GridManager(const GridManager&) { esriRegisterUse(); }

bool GridManager::canUseEsriGrids() const {
  // This manager already holds a use, so the extra one serves to retry loading if the library was
  // not ready before. The release then only brings the count back and does not unload.
  esriRegisterUse();
  const bool ready = esri::ready();
  esriReleaseUse();
  return ready;
}

GRID_TYPE GridManager::getGridType(const char* name) const { return gridTypeFromName(name); }

DATA_TYPE GridManager::getGridDataType(const char* name, GRID_TYPE type) const {
  if (type == USE_EXTENSION) type = getGridType(name);
  switch (type) {
    case ASCII_GRID:
    // Text formats carry no cell type to look up, so the answer is the widest one and the name is
    // not opened.
    case SDTS_GRID:
      return DOUBLE_TYPE;
    case BINARY_GRID:
      return name ? binaryGridDataType(name) : INVALID_DATA_TYPE;
    case ESRI_GRID:
      return esriLayerDataType(name);
    default:
      return INVALID_DATA_TYPE;
  }
}

bool GridManager::deleteGrid(const char* name, GRID_TYPE type) const {
  if (type == USE_EXTENSION) type = getGridType(name);
  switch (type) {
    case ASCII_GRID:
    case BINARY_GRID:
      // The result of the removal is ignored: a missing file or a null name still returns true.
      if (name) std::remove(name);
      return true;
    case ESRI_GRID:
      if (name && esri::functions().GridDelete) esri::functions().GridDelete(name);
      return true;
    case SDTS_GRID:
      return deleteSdtsModule(name);
    // False means that the type is none of the four grid formats, including an extension that gave
    // no known type.
    default:
      return false;
  }
}

}  // namespace gv::raster
