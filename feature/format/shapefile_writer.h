// Writing a shapefile's main and index files from its shapes. Both files
// are built complete in temporaries beside their targets, every write
// checked, and replace the targets together only at the end: a failure at
// any point leaves the old files as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "format/shape_record.h"

namespace gv::feature::format {

// Where the shapes come from: shape i as data with the extents its record
// is written with; 0 or the error code of a failed read.
class ShapeSource {
 public:
  virtual ~ShapeSource() = default;
  virtual long count() = 0;
  virtual long shape(long i, ShapeRecord& shape, Extents& extents) = 0;
};

struct WrittenFiles {
  int mainFd = -1;   // the new files, open for reading
  int indexFd = -1;
};

// progress(phase, done, total): phase 0 after each record of the main file,
// 1 after each record of the index file.
using WriteProgress = std::function<void(int phase, long done, long total)>;

// 0, 209 when the main file cannot be made or written (too large for the
// format's 32-bit word offsets, too), 210 for the index file, or the code
// of a shape that could not be read. On success the descriptors of the new
// files are handed over in written.
long writeShapefile(const std::string& shp, const std::string& shx, std::int32_t type, const Extents& bounds,
                    ShapeSource& source, const WriteProgress& progress, WrittenFiles& written);

}  // namespace gv::feature::format
