#include "grid_client.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "cli.h"

namespace gv::cli {

using gv::platform::Bstr;
using gv::platform::ComPtr;

namespace {
constexpr const char* kGridProgId = "Gvraster.gvGrid";

std::string upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}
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

int failWithTableCode(long code) {
  ComPtr<IgvGrid> grid = newGrid();
  return grid ? failWithCode(grid.get(), code) : kExitFailure;
}

int failFrom(IgvGrid* grid) {
  LONG code = 0;
  grid->get_LastErrorCode(&code);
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
  std::string trimmed = path;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  struct stat info {};
  if (::stat(trimmed.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "esri";
  const auto separator = path.find_last_of("/\\");
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) return "esri";
  const std::string extension = upper(path.substr(dot + 1));
  if (extension == "ASC") return "ascii";
  if (extension == "BGD") return "binary";
  if (extension == "DDF") return "sdts";
  return "";
}

}  // namespace gv::cli
