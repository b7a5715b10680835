// Format and cell-type detection from names and files.
#include "gv/raster/grid_files.h"

#include "gv/platform/file_io.h"
#include "gv/raster/grid_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace gv::raster {
GRID_TYPE gridTypeFromName(const char* name) { return gridFormatOfName(name); }

// Decides by content alone: the four bytes at offset 40 hold the cell type as a little-endian
// integer, so 03 00 00 00 reads as 3. Every failure gives INVALID_DATA_TYPE.
DATA_TYPE binaryGridDataType(const char* filename) {
  if (filename == nullptr || filename[0] == '\0') return INVALID_DATA_TYPE;
  const int fd = gv::platform::openRegularFile(filename, O_RDONLY);
  if (fd < 0) return INVALID_DATA_TYPE;
  unsigned char bytes[4];
  // A file shorter than 44 bytes yields fewer than four bytes here and is refused below.
  const ssize_t n = ::pread(fd, bytes, sizeof bytes, 40);
  ::close(fd);
  if (n != static_cast<ssize_t>(sizeof bytes)) return INVALID_DATA_TYPE;
  const std::int32_t code = static_cast<std::int32_t>(
      static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
      static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24);
  // The range check must come before the cast, so that callers get an enumerator in the range or
  // INVALID_DATA_TYPE.
  if (code < SHORT_TYPE || code > DOUBLE_TYPE) return INVALID_DATA_TYPE;
  return static_cast<DATA_TYPE>(code);
}

}  // namespace gv::raster
