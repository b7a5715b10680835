// Format and cell-type detection from names and files.
#include "gv/raster/grid_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gv::raster {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

GRID_TYPE typeOfExtension(std::string_view extension) {
  std::string ext;
  for (char c : extension) ext.push_back(upper(c));
  if (ext == "ASC") return ASCII_GRID;
  if (ext == "BGD") return BINARY_GRID;
  if (ext == "DDF") return SDTS_GRID;
  return INVALID_GRID_TYPE;
}

}  // namespace

GRID_TYPE gridTypeFromName(const char* name) {
  if (name == nullptr || name[0] == '\0') return INVALID_GRID_TYPE;
  const std::string_view given(name);

  std::string stripped(given);
  while (!stripped.empty() && isSeparator(stripped.back())) stripped.pop_back();
  struct stat st {};
  // "/" strips to nothing: the root directory.
  const std::string lookup = stripped.empty() ? std::string("/") : stripped;
  if (::stat(lookup.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return ESRI_GRID;
    std::string_view own(stripped);
    const std::size_t sep = own.find_last_of("/\\");
    if (sep != std::string_view::npos) own.remove_prefix(sep + 1);
    const std::size_t dot = own.rfind('.');
    return typeOfExtension(dot == std::string_view::npos ? own : own.substr(dot + 1));
  }

  for (std::size_t i = given.size(); i-- > 0;) {
    if (given[i] == '.') {
      if (given.size() < 5) return INVALID_GRID_TYPE;
      return typeOfExtension(given.substr(given.size() - 3));
    }
    if (isSeparator(given[i])) return ESRI_GRID;
  }
  return ESRI_GRID;
}

DATA_TYPE binaryGridDataType(const char* filename) {
  if (filename == nullptr || filename[0] == '\0') return INVALID_DATA_TYPE;
  const int fd = ::open(filename, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return INVALID_DATA_TYPE;
  unsigned char bytes[4];
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 40);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof bytes)) return INVALID_DATA_TYPE;
  const std::int32_t code = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  if (code < SHORT_TYPE || code > DOUBLE_TYPE) return INVALID_DATA_TYPE;
  return static_cast<DATA_TYPE>(code);
}

}  // namespace gv::raster
