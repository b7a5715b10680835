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

std::string formatOfExtension(const std::string& extension) {
  const std::string upperCase = upper(extension);
  if (upperCase == "ASC") return "ascii";
  if (upperCase == "BGD") return "binary";
  if (upperCase == "DDF") return "sdts";
  return "";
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
  if (path.empty()) return "";
  std::string stripped = path;
  while (!stripped.empty() && (stripped.back() == '/' || stripped.back() == '\\')) stripped.pop_back();
  struct stat info {};
  if (::stat(stripped.empty() ? "/" : stripped.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return "esri";
    // An existing file goes by the text after the last '.' of its own name,
    // or by its whole own name when there is none: notes.txt and a bare
    // "dem" file are no grids.
    const auto separator = stripped.find_last_of("/\\");
    const std::string own = separator == std::string::npos ? stripped : stripped.substr(separator + 1);
    const auto dot = own.find_last_of('.');
    return formatOfExtension(dot == std::string::npos ? own : own.substr(dot + 1));
  }
  // A name that is not there yet: a '.' nearer the end than any separator
  // makes the last three characters the extension (names shorter than five
  // characters have none); otherwise it names a new ESRI grid directory.
  for (std::size_t i = path.size(); i-- > 0;) {
    if (path[i] == '.') return path.size() < 5 ? "" : formatOfExtension(path.substr(path.size() - 3));
    if (path[i] == '/' || path[i] == '\\') return "esri";
  }
  return "esri";
}

}  // namespace gv::cli
