// The one rule that decides a grid's format from its name, for reading and
// for writing alike, so that whatever is written under a name is read back
// under it. Header-only, so clients that reach grids only through the
// automation objects (gv) ask the same rule without linking the engine.
//
//   - null or empty: INVALID_GRID_TYPE;
//   - an existing directory (trailing separators ignored): ESRI_GRID;
//   - otherwise the extension decides: the text after the last '.' of the
//     name's own part (after the last '/' or '\'), compared without regard
//     to case: ASC -> ASCII_GRID, BGD -> BINARY_GRID, DDF -> SDTS_GRID, any
//     other extension INVALID_GRID_TYPE;
//   - a name without an extension: INVALID_GRID_TYPE when such a file exists
//     (notes, a bare "dem" file), else ESRI_GRID (a new ESRI grid is named
//     by its directory; a name ending in a separator is one too).
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "gv/raster/types.h"

namespace gv::raster {

inline GRID_TYPE gridTypeOfExtension(std::string_view extension) {
  if (extension.size() != 3) return INVALID_GRID_TYPE;
  char ext[3];
  for (int i = 0; i < 3; ++i) {
    const char c = extension[static_cast<std::size_t>(i)];
    ext[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view e(ext, 3);
  if (e == "ASC") return ASCII_GRID;
  if (e == "BGD") return BINARY_GRID;
  if (e == "DDF") return SDTS_GRID;
  return INVALID_GRID_TYPE;
}

inline GRID_TYPE gridFormatOfName(const char* name) {
  if (name == nullptr || name[0] == '\0') return INVALID_GRID_TYPE;
  const std::string_view given(name);
  std::string stripped(given);
  while (!stripped.empty() && (stripped.back() == '/' || stripped.back() == '\\')) stripped.pop_back();
  struct stat st {};
  // "/" strips to nothing: the root directory.
  const bool exists = ::stat(stripped.empty() ? "/" : stripped.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return ESRI_GRID;
  if (stripped.size() != given.size()) return exists ? INVALID_GRID_TYPE : ESRI_GRID;
  const std::size_t separator = given.find_last_of("/\\");
  const std::string_view own = separator == std::string_view::npos ? given : given.substr(separator + 1);
  const std::size_t dot = own.rfind('.');
  if (dot == std::string_view::npos) return exists ? INVALID_GRID_TYPE : ESRI_GRID;
  return gridTypeOfExtension(own.substr(dot + 1));
}

}  // namespace gv::raster
